#pragma once

#include <Eigen/Core>

#include <limits>
#include <vector>

namespace Revududu
{
class Mesh;
class Progress;

/// The signed distance (mm) from each voxel centre of a grid to a closed mesh: the exact
/// distance to the nearest point of any face (MeshSurfaceSearch), negative inside and positive
/// outside (by the parity of the crossings of each grid row with the surface,
/// MeshRowCrossings).
///
/// Voxels farther than `maxDistance` from the surface get ±maxDistance; a finite bound makes
/// the far voxels cheap when only a band around the surface matters. `dims` is the grid size
/// and `pixelToWorld` maps voxel indices (x, y, z, 1) to world; x runs fastest in the result.
/// The progress goes to `progress` slice by slice; nothing is returned when it cancels.
std::vector<float> meshSignedDistance(const Mesh& mesh, const Eigen::Vector3i& dims,
                                      const Eigen::Matrix4d& pixelToWorld,
                                      double maxDistance = std::numeric_limits<double>::infinity(),
                                      Progress* progress = nullptr);
}    // namespace Revududu
