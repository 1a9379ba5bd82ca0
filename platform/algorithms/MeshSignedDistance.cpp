/*
 * Combines two queries for each voxel: the nearest-face search gives the magnitude, and the parity
 * of the row's surface crossings gives the sign. Both structures are built once, then read by the
 * parallel rows, each of which writes its own stretch of the result.
 */
#include "platform/algorithms/MeshSignedDistance.h"

#include "platform/algorithms/MeshRowCrossings.h"
#include "platform/algorithms/MeshSurfaceSearch.h"
#include "platform/algorithms/ParallelForReporting.h"
#include "platform/core/Progress.h"
#include "platform/data/Mesh.h"

#include <Eigen/LU>

#include <algorithm>

namespace Revududu
{
std::vector<float> meshSignedDistance(const Mesh& mesh, const Eigen::Vector3i& dims,
                                      const Eigen::Matrix4d& pixelToWorld, double maxDistance, Progress* progress)
{
    const int width = std::max(dims.x(), 0);
    const int height = std::max(dims.y(), 0);
    const int slices = std::max(dims.z(), 0);
    std::vector<float> distance(std::size_t(width) * std::size_t(height) * std::size_t(slices), float(maxDistance));
    if (distance.empty())
        return distance;

    const MeshSurfaceSearch search(TriangleSurface::fromMesh(mesh));
    // Mesh coordinates go to world and then to voxel indices, so crossings compare directly with x
    // below, while the points given to the search stay in world coordinates.
    const MeshRowCrossings rows(mesh, pixelToWorld.inverse() * mesh.matrixToWorld());
    const Eigen::Vector3d step = pixelToWorld.block<3, 1>(0, 0);
    // A wide grid around a fine mesh takes a minute: its rows are reported as they are done, a
    // slice a step, each a chance to stop.
    Progress::Task task(progress, slices, "Computing the distance to the surface");
    // One index covers the rows of all slices: with height 4, index 9 is z = 2, y = 1.
    const bool computed = parallelForReporting(long(slices) * height, task, [&](long index) {
        const int z = int(index / height), y = int(index % height);
        std::vector<double> crossings;
        rows.crossings(double(y), double(z), crossings);
        std::size_t passed = 0;
        const std::size_t row = std::size_t(index) * std::size_t(width);
        Eigen::Vector3d p = (pixelToWorld * Eigen::Vector4d(0.0, y, z, 1.0)).head<3>();
        // Neighbouring voxels tend to share their nearest face: it seeds the next search.
        int hint = -1;
        for (int x = 0; x < width; ++x, p += step)
        {
            // Crossings at 2.0 and 5.5 make x = 3 to 5 negative; x = 2 stays positive because the
            // comparison is strict.
            while (passed < crossings.size() && crossings[passed] < double(x))
                ++passed;
            const MeshSurfaceSearch::Hit hit = search.closest(p, maxDistance, hint);
            hint = hit.face;
            const double magnitude = std::min(hit.distance, maxDistance);
            distance[row + std::size_t(x)] = float(passed % 2 ? -magnitude : magnitude);
        }
    });
    if (!computed)
        return {};
    return distance;
}
}    // namespace Revududu
