#include "platform/algorithms/ScalarGrid.h"

#include "platform/algorithms/TrilinearStencil.h"
#include "platform/algorithms/WorthThreads.h"

#include <algorithm>
#include <cmath>

namespace Revududu
{
double ScalarGrid::spacing() const
{
    return pixelToWorld.block<3, 3>(0, 0).colwise().norm().mean();
}

bool ScalarGrid::sample(const Eigen::Vector3d& voxel, float& value) const
{
    for (int a = 0; a < 3; ++a)
    {
        // A single voxel along an axis stands for a slab one voxel thick.
        const bool inside = dims[a] == 1 ? std::abs(voxel[a]) <= 0.5 : voxel[a] >= 0.0 && voxel[a] <= double(dims[a] - 1);
        if (!inside)
            return false;
    }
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
            for (int x = 0; x < grid.dims.x(); ++x)
            {
                float value = 0.0f;
                if (sample(start + double(x) * step, value))
                {
                    out[row + std::size_t(x)] = value;
                    inside[row + std::size_t(x)] = 1.0f;
                    ++count;
                }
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
