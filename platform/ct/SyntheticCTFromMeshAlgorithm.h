#pragma once

#include "platform/algo/Algorithm.h"
#include "platform/algorithms/ScalarGrid.h"
#include "platform/core/Parameter.h"

#include <memory>

namespace Revududu
{
class Mesh;
class SharedImageSet;
}    // namespace Revududu

namespace Revududu::CT
{
/// A synthetic CT of a closed triangle mesh: a float volume around it in which each voxel holds
/// the fraction of it that lies inside the mesh, times "attenuation" (per mm). A radiograph of
/// it (DigitallyReconstructedRadiograph) is then the attenuation times the path length of each
/// ray through the mesh.
///
/// The grid is aligned with the world axes, its voxels ("spacing" mm, 1 by default) centred on
/// the multiples of the spacing, and reaches "margin" mm beyond the mesh's world bounds, so
/// that the border voxels are empty. The fractions come from exact intervals along x rows
/// (the crossings of MeshRowCrossings, the scan conversion's own) at 2 × 2 sub-rows in (y, z)
/// per voxel: a vertex that moves a little changes the volume a little, which an optimiser
/// needs.
///
/// The mesh is referred to, not owned; update() (or compute()) reads its current vertices and
/// matrix.
class SyntheticCTFromMeshAlgorithm : public Algorithm
{
public:
    SyntheticCTFromMeshAlgorithm();
    ~SyntheticCTFromMeshAlgorithm() override;

    void setMesh(Mesh& mesh);
    /// Forgets the mesh (say, before it is destroyed) and empties the volume.
    void clearMesh();
    Mesh* mesh() const { return m_mesh; }

    /// Recomputes the volume from the mesh; an empty volume without a mesh, or for a mesh
    /// without faces or with a vertex that is not finite (status Error, with a message).
    void update();
    void compute() override { update(); }

    /// The volume: voxel indices to world mm, the values x fastest.
    const ScalarGrid& volume() const { return m_volume; }
    /// The volume as a one-frame float image set (for files and other tools).
    std::unique_ptr<SharedImageSet> volumeImage() const;

    Parameter<double> spacing{"spacing", 1.0, this};
    Parameter<double> margin{"margin", 3.0, this};
    Parameter<double> attenuation{"attenuation", 1.0, this};

private:
    Mesh* m_mesh = nullptr;
    ScalarGrid m_volume;
};
}    // namespace Revududu::CT
