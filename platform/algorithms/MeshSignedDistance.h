#pragma once

#include "platform/algorithms/TriangleSurface.h"

#include <Eigen/Core>

#include <limits>
#include <vector>

namespace Revududu
{
/// The signed distance (mm) from each voxel centre of a grid to a closed surface: the exact
/// distance to the nearest point of any face (MeshSurfaceSearch), negative inside and positive
/// outside (MeshRayParity).
///
/// Voxels farther than `maxDistance` from the surface get ±maxDistance; a finite bound makes
/// the far voxels cheap when only a band around the surface matters. `dims` and `pixelToWorld`
/// describe the grid as in insideVoxels; x runs fastest in the result.
std::vector<float> meshSignedDistance(const TriangleSurface& surface, const Eigen::Vector3i& dims,
                                      const Eigen::Matrix4d& pixelToWorld,
                                      double maxDistance = std::numeric_limits<double>::infinity());
}    // namespace Revududu
