#include "platform/algorithms/ScalarGrid.h"

#include "platform/algorithms/TrilinearStencil.h"
#include "platform/algorithms/WorthThreads.h"

#include <algorithm>
#include <cmath>
#include <utility>

namespace Revududu
{
double ScalarGrid::spacing() const
{
    return pixelToWorld.block<3, 3>(0, 0).colwise().norm().mean();
}

namespace
{
// Whether a voxel position lies in the box of voxel centres. A single voxel along an axis
// stands for a slab one voxel thick.
inline bool insideBox(const Eigen::Vector3i& dims, const Eigen::Vector3d& voxel)
{
    for (int a = 0; a < 3; ++a)
    {
        const bool inside = dims[a] == 1 ? std::abs(voxel[a]) <= 0.5 : voxel[a] >= 0.0 && voxel[a] <= double(dims[a] - 1);
        if (!inside)
            return false;
    }
    return true;
}

// The indices x of [0, count) at which start + x·step can lie in the box of voxel centres, as
// [first, end): the line clipped against the box, one index wider on each side for rounding.
// Empty when the line misses the box or is not finite.
std::pair<int, int> candidateRange(const Eigen::Vector3i& dims, const Eigen::Vector3d& start, const Eigen::Vector3d& step,
                                   int count)
{
    if (!start.allFinite() || !step.allFinite())
        return {0, 0};
    double lowest = 0.0, highest = double(count - 1);
    for (int a = 0; a < 3; ++a)
    {
        const double lower = dims[a] == 1 ? -0.5 : 0.0;
        const double upper = dims[a] == 1 ? 0.5 : double(dims[a] - 1);
        if (step[a] == 0.0)
        {
            if (!(start[a] >= lower && start[a] <= upper))
                return {0, 0};
            continue;
        }
        const double t0 = (lower - start[a]) / step[a];
        const double t1 = (upper - start[a]) / step[a];
        lowest = std::max(lowest, std::min(t0, t1));
        highest = std::min(highest, std::max(t0, t1));
    }
    if (!(lowest <= highest))
        return {0, 0};
    return {std::max(0, int(std::floor(lowest)) - 1), std::min(count, int(std::ceil(highest)) + 2)};
}
}    // namespace

bool ScalarGrid::sample(const Eigen::Vector3d& voxel, float& value) const
{
    if (!insideBox(dims, voxel))
        return false;
    value = TrilinearStencil::clamped(voxel, dims).sample(values.data());
    return true;
}

std::size_t ScalarGrid::resample(const ScalarGrid& grid, const Eigen::Matrix4d& gridToThis, std::vector<float>& out, std::vector<float>& inside) const
{
    out.assign(grid.voxelCount(), 0.0f);
    inside.assign(grid.voxelCount(), 0.0f);
    const Eigen::Vector3d step = gridToThis.block<3, 1>(0, 0);
    std::vector<std::size_t> insidePerSlice(std::size_t(grid.dims.z()), 0);
#pragma omp parallel for if (worthThreads(grid.voxelCount()))
    for (int z = 0; z < grid.dims.z(); ++z)
    {
        std::size_t count = 0;
        for (int y = 0; y < grid.dims.y(); ++y)
        {
            const std::size_t row = (std::size_t(z) * std::size_t(grid.dims.y()) + std::size_t(y)) * std::size_t(grid.dims.x());
            const Eigen::Vector3d start = (gridToThis * Eigen::Vector4d(0.0, y, z, 1.0)).head<3>();
            const auto [first, end] = candidateRange(dims, start, step, grid.dims.x());
            for (int x = first; x < end; ++x)
            {
                const Eigen::Vector3d voxel = start + double(x) * step;
                if (!insideBox(dims, voxel))
                    continue;
                out[row + std::size_t(x)] = TrilinearStencil::clamped(voxel, dims).sample(values.data());
                inside[row + std::size_t(x)] = 1.0f;
                ++count;
            }
        }
        insidePerSlice[std::size_t(z)] = count;
    }
    std::size_t total = 0;
    for (std::size_t count : insidePerSlice)
        total += count;
    return total;
}

}    // namespace Revududu
