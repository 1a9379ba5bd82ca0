#pragma once

#include "platform/algo/Algorithm.h"
#include "platform/core/Parameter.h"

#include <Eigen/Core>

#include <cstdint>
#include <memory>
#include <optional>

namespace Revududu
{
class Mesh;
class PointCloud;

/// Deformable registration of a moving mesh onto a fixed mesh through a displacement field on
/// a regular grid. It runs in three steps:
/// 1. pre-alignment: the moving mesh is brought onto the fixed mesh by iterated closest points
///    (nanoflann), as a similarity or an affine motion (`initializationMode`);
/// 2. deformation: on a grid of `gridSpacing` mm covering both meshes plus `distanceCutoff`,
///    each moving vertex within the cutoff of the fixed surface is pushed along the gradient of
///    the fixed mesh's signed distance d by −d (that is, onto its closest point of the fixed
///    surface, found exactly by MeshSurfaceSearch), and, with `symmetric`, each fixed vertex
///    within the cutoff pulls the closest point of the moving surface to itself; the pushes
///    are splatted onto the grid, spread by a Gaussian into a smooth update (normalised
///    convolution), added to the field, and the field is regularised by a further Gaussian of
///    one voxel. The update's Gaussian narrows from four voxels to one over three stages, so
///    that the field first follows the broad shape and then details; a stage ends when the
///    vertices settle;
/// 3. the moving mesh's vertices and the points of the additional point cloud are moved in
///    place by the pre-alignment and the trilinearly interpolated field. Vertex and point
///    counts and orders stay; faces, matrices and everything else are kept.
///
/// All measurements are in world mm: each mesh and the point cloud are taken through their own
/// matrix to world and written back in their own frames.
///
/// Errors are reported, not thrown: initialize() returns non-zero and logs why for a missing
/// or empty mesh (no vertex or no face), a vertex that is not a finite number, a moving mesh or
/// additional point cloud whose matrix to world cannot be inverted (the moved points could not
/// be written back), a grid spacing or a cutoff of 0 or less, or a grid that needs more than
/// `memoryLimitMB`; compute() then sets the status Error and changes nothing.
///
/// The meshes and the point cloud are not owned; they must outlive compute().
class VolumeBasedMeshRegistrationAlgorithm : public Algorithm
{
public:
    /// How the moving mesh is brought onto the fixed one before it is deformed.
    enum class InitializationMode : int
    {
        None = 0,          ///< as it is
        Similarity = 1,    ///< rotation, isotropic scaling and translation
        Affine = 2,        ///< a similarity, then a full affine motion
    };

    VolumeBasedMeshRegistrationAlgorithm();
    ~VolumeBasedMeshRegistrationAlgorithm() override;

    /// Points moved along with the moving mesh; may be null.
    PointCloud* additionalPointCloud = nullptr;

    /// The memory the grids may take, in megabytes; empty for no limit.
    Parameter<std::optional<std::uint64_t>> memoryLimitMB{"memoryLimitMB", std::nullopt, this};
    /// The voxel size of the deformation grid, in mm.
    Parameter<double> gridSpacing{"gridSpacing", 2.0, this};
    /// How far from the other surface a vertex still takes part, in mm.
    Parameter<double> distanceCutoff{"distanceCutoff", 20.0, this};
    /// Also pull the moving surface towards the fixed vertices, so that it follows bulges and
    /// dents of the fixed surface that no moving vertex is closest to.
    Parameter<bool> symmetric{"symmetric", true, this};
    /// The pre-alignment; its "values" name the modes.
    Parameter<InitializationMode> initializationMode{"initializationMode", InitializationMode::Similarity, this};

    void setFixed(const Mesh& fixed);
    void setMoving(Mesh& moving);

    /// Checks the inputs and settings, pre-aligns and lays out the grid: 0 when ready, 1 (with
    /// the reason logged) otherwise. Nothing is written to the meshes.
    int initialize();
    /// Runs initialize() first unless it has succeeded for the current inputs and settings.
    void compute() override;

private:
    struct Prepared;

    const Mesh* m_fixed = nullptr;
    Mesh* m_moving = nullptr;
    std::unique_ptr<Prepared> m_prepared;
};
}    // namespace Revududu
