#include "platform/algorithms/MeshSignedDistance.h"

#include "platform/algorithms/MeshRayParity.h"
#include "platform/algorithms/MeshSurfaceSearch.h"

#include <algorithm>

namespace Revududu
{
std::vector<float> meshSignedDistance(const TriangleSurface& surface, const Eigen::Vector3i& dims,
                                      const Eigen::Matrix4d& pixelToWorld, double maxDistance)
{
    const std::vector<std::uint8_t> inside = insideVoxels(surface, dims, pixelToWorld);
    std::vector<float> distance(inside.size(), float(maxDistance));
    if (inside.empty())
        return distance;

    const MeshSurfaceSearch search(surface);
    const int width = dims.x();
    const int height = dims.y();
    const int slices = dims.z();
    const Eigen::Vector3d step = pixelToWorld.block<3, 1>(0, 0);
#pragma omp parallel for schedule(dynamic) collapse(2)
    for (int z = 0; z < slices; ++z)
    {
        for (int y = 0; y < height; ++y)
        {
            const std::size_t row = (std::size_t(z) * std::size_t(height) + std::size_t(y)) * std::size_t(width);
            Eigen::Vector3d p = (pixelToWorld * Eigen::Vector4d(0.0, y, z, 1.0)).head<3>();
            // Neighbouring voxels tend to share their nearest face: it seeds the next search.
            int hint = -1;
            for (int x = 0; x < width; ++x, p += step)
            {
                const MeshSurfaceSearch::Hit hit = search.closest(p, maxDistance, hint);
                hint = hit.face;
                const double magnitude = std::min(hit.distance, maxDistance);
                distance[row + std::size_t(x)] = float(inside[row + std::size_t(x)] ? -magnitude : magnitude);
            }
        }
    }
    return distance;
}
}    // namespace Revududu
