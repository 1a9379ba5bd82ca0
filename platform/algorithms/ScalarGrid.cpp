#include "platform/algorithms/ScalarGrid.h"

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
    std::size_t index[3];
    double weight[3];
    for (int a = 0; a < 3; ++a)
    {
        const double u = voxel[a];
        if (dims[a] == 1)
        {
            // A single voxel along this axis stands for a slab one voxel thick.
            if (!(std::abs(u) <= 0.5))
                return false;
            index[a] = 0;
            weight[a] = 0.0;
            continue;
        }
        if (!(u >= 0.0 && u <= double(dims[a] - 1)))
            return false;
        const int lower = std::min(int(u), std::max(dims[a] - 2, 0));
        index[a] = std::size_t(lower);
        weight[a] = u - lower;
    }
    const std::size_t row = std::size_t(dims.x());
    const std::size_t slice = row * std::size_t(dims.y());
    const std::size_t stride[3] = {dims.x() > 1 ? 1u : 0u, dims.y() > 1 ? row : 0u, dims.z() > 1 ? slice : 0u};
    const float* base = values.data() + index[2] * slice + index[1] * row + index[0];
    const double c00 = base[0] + weight[0] * (base[stride[0]] - base[0]);
    const double c10 = base[stride[1]] + weight[0] * (base[stride[1] + stride[0]] - base[stride[1]]);
    const double c01 = base[stride[2]] + weight[0] * (base[stride[2] + stride[0]] - base[stride[2]]);
    const double c11 = base[stride[2] + stride[1]] +
                       weight[0] * (base[stride[2] + stride[1] + stride[0]] - base[stride[2] + stride[1]]);
    const double c0 = c00 + weight[1] * (c10 - c00);
    const double c1 = c01 + weight[1] * (c11 - c01);
    value = float(c0 + weight[2] * (c1 - c0));
    return true;
}

std::size_t ScalarGrid::resample(const ScalarGrid& grid, const Eigen::Matrix4d& gridToThis,
                                          std::vector<float>& out, std::vector<float>& inside) const
{
    out.assign(grid.voxelCount(), 0.0f);
    inside.assign(grid.voxelCount(), 0.0f);
    const Eigen::Vector3d step = gridToThis.block<3, 1>(0, 0);
    std::vector<std::size_t> insidePerSlice(std::size_t(grid.dims.z()), 0);
#pragma omp parallel for if (grid.voxelCount() >= parallelVoxels)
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
