#pragma once

#include "platform/algo/Algorithm.h"
#include "platform/core/Parameter.h"
#include "platform/image/ImageDescriptorWorld.h"

#include <optional>

namespace Revududu
{
class Mesh;
class SharedImageSet;

/// The signed distance of a mesh, in mm, sampled at voxel centres: negative inside, positive
/// outside, zero on the surface. The distance is exact (the nearest point of any face, found by
/// a k-d tree over the face centroids with a bound check, MeshSurfaceSearch); the sign comes
/// from the parity of the surface crossings along each grid row and is meaningful for closed
/// meshes (Mesh::isWatertight).
///
/// The grid is either
/// - the grid of the reference set's current image (its dimensions, spacing and matrix to
///   world; only its layout is read, so a GPU-only image serves as well), used when a reference
///   is given and `useResolution` is off; or
/// - a grid of its own, used when there is no reference or `useResolution` is on: axis-aligned
///   in world, `resolution` mm per voxel, covering the mesh's world bounds with a margin of
///   ownGridMargin voxels on every side, so that the zero level never touches the border.
///
/// compute() leaves one image set holding one single-channel float image (in memory) for
/// takeOutput(); on bad input it logs why, leaves no output and sets the status to Error, as it
/// does silently when its progress sink cancels it (its progress goes slice by slice). One
/// algorithm may serve several meshes in turn: setMesh(), compute(), takeOutput(), and again.
/// Neither the mesh nor the reference is owned; both must outlive compute().
class DistanceVolumeAlgorithm : public Algorithm
{
public:
    /// Voxels of the own grid's margin around the mesh bounds, on every side.
    static constexpr int ownGridMargin = 3;

    explicit DistanceVolumeAlgorithm(const Mesh* mesh = nullptr, const SharedImageSet* reference = nullptr);
    ~DistanceVolumeAlgorithm() override;

    /// Voxels per axis of the own grid at `resolution` around the mesh, as compute() would
    /// make it; not finite when the resolution leaves them unbounded (0, say).
    static Eigen::Vector3d ownGridVoxels(const Mesh& mesh, double resolution);

    void setMesh(const Mesh* mesh) { m_mesh = mesh; }
    void setReference(const SharedImageSet* reference) { m_reference = reference; }

    void compute() override;
    OwningDataList takeOutput() override;

    /// Voxel size of the own grid, in mm.
    Parameter<double> resolution{"resolution", 1.0, this};
    /// Samples on the own grid even when a reference set is given; off by default.
    Parameter<bool> useResolution{"useResolution", false, this};

private:
    /// The grid to sample on; empty (with the reason logged) when there is none.
    std::optional<ImageDescriptorWorld> grid() const;

    const Mesh* m_mesh;
    const SharedImageSet* m_reference;
    OwningDataList m_output;
};
}    // namespace Revududu
