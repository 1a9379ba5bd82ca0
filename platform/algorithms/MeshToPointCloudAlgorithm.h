#pragma once

#include "platform/algo/Algorithm.h"
#include "platform/core/Parameter.h"

#include <memory>

namespace Revududu
{
class Mesh;
class PointCloud;

/// Samples points on the surface of a mesh.
///
/// Mode 1 (the only mode) draws round(A · "density") points uniformly over the surface, A being
/// the mesh's area in world units (mm², "density" in points per mm²): a face is chosen with
/// probability proportional to its area, then a point uniformly inside it. The draws come from
/// a generator with the fixed seed 0, so the same mesh and density always give the same points.
/// The points are in world coordinates; the output cloud's matrix is the identity and it bears
/// the mesh's name.
///
/// Another mode, or a density that is negative or not finite, gives no output and status
/// Error. A mesh without area gives an empty cloud. The mesh is referred to, not owned.
class MeshToPointCloudAlgorithm : public Algorithm
{
public:
    explicit MeshToPointCloudAlgorithm(Mesh& mesh);
    ~MeshToPointCloudAlgorithm() override;

    void compute() override;
    /// The point cloud as the only item; empty before a successful compute() and after the
    /// output was taken.
    OwningDataList takeOutput() override;

    Parameter<int> mode{"mode", 1, this};
    Parameter<double> density{"density", 0.0005, this};

private:
    const Mesh& m_mesh;
    std::unique_ptr<PointCloud> m_output;
};
}    // namespace Revududu
