#pragma once

#include "platform/algorithms/FieldGrid.h"
#include "platform/algorithms/WorthThreads.h"

#include <Eigen/Core>

#include <cstddef>

namespace Revududu
{
/// Calls `visit(index, voxel)` for every voxel of `grid`, with its element index (x fastest)
/// and its integer position as a point. The slices of large grids are shared among the OpenMP
/// threads, so `visit` must only write to its own voxel.
template <class Visit>
void forEachVoxel(const FieldGrid& grid, const Visit& visit)
{
    const Eigen::Vector3i& n = grid.dims;
#pragma omp parallel for schedule(static) if (worthThreads(grid.voxels()))
    for (int z = 0; z < n.z(); ++z)
        for (int y = 0; y < n.y(); ++y)
        {
            std::size_t i = (std::size_t(z) * std::size_t(n.y()) + std::size_t(y)) * std::size_t(n.x());
            for (int x = 0; x < n.x(); ++x, ++i)
                visit(i, Eigen::Vector3d(x, y, z));
        }
}
}    // namespace Revududu
