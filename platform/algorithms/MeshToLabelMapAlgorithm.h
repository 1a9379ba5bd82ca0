#pragma once

#include "platform/algo/Algorithm.h"

#include <memory>

namespace Revududu
{
class Mesh;
class SharedImageSet;

/// Scan conversion of a closed triangle mesh into an unsigned 8-bit label map: 1 at every voxel
/// whose centre lies inside the mesh, 0 elsewhere.
///
/// Lines along the grid's first axis through the voxel centres are cut with the surface
/// (MeshRowCrossings) in voxel-index space, so any orientation of the grid works; a voxel is
/// inside when an odd number of crossings lies at or before its centre. The unpaired last
/// crossing of a line through an open mesh is ignored.
///
/// Grid:
/// - With a reference set, the output lies on the lattice of the reference's current image
///   (index −1): its spacing and orientation, its voxel centres, cropped to the mesh's box and
///   one more voxel on every side where the frame goes on. The voxels beyond the mesh's box are
///   0, so that sampling the output beyond its edge with clamping reads 0 too. A mesh outside
///   the frame or without faces gives one voxel of 0 of that lattice.
/// - Without a reference: axis-aligned in world coordinates, 1 mm spacing, centred on the
///   mesh's world box and covering it with at least one voxel to spare on every side.
///
/// Status 1 (with an error in the log) without a mesh, for a reference without an image, and
/// without a reference for a mesh without faces.
class MeshToLabelMapAlgorithm : public Algorithm
{
public:
    /// Mesh and reference must outlive the algorithm; both are read, never changed.
    explicit MeshToLabelMapAlgorithm(Mesh* mesh, SharedImageSet* reference = nullptr);
    ~MeshToLabelMapAlgorithm() override;

    void compute() override;
    /// The label map: one image set of label modality holding one image, after a successful
    /// compute.
    OwningDataList takeOutput() override;

private:
    Mesh* m_mesh;
    SharedImageSet* m_reference;
    std::unique_ptr<SharedImageSet> m_output;
};
}    // namespace Revududu
