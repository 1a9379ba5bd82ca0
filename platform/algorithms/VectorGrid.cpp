/*
 * Reads and accumulates vectors at world positions on a voxel grid. Both at() and splat() go
 * through the same stencil, so a vector is spread with the very weights used to interpolate it.
 * splat() only adds up sums; dividing them by the collected weights is left to the caller.
 */
#include "platform/algorithms/VectorGrid.h"

#include <Eigen/Geometry>
#include <Eigen/LU>

#include <algorithm>
#include <cmath>

namespace Revududu
{
// Each axis gets at least one voxel, so the border lookups have a voxel to land on. m_dims must be
// declared before m_values, whose size is computed from it.
VectorGrid::VectorGrid(const Eigen::Vector3i& dims, const Eigen::Matrix4d& pixelToWorld)
    : m_dims(dims.cwiseMax(1))
    , m_pixelToWorld(pixelToWorld)
    , m_worldToPixel(pixelToWorld.inverse())
    , m_values(3 * voxelCount(), 0.0f)
{
}

VectorGrid::Stencil VectorGrid::stencil(const Eigen::Vector3d& world) const
{
    const Eigen::Vector3d voxel = (m_worldToPixel * world.homogeneous()).head<3>();
    std::array<std::size_t, 3> lower{};
    std::array<std::size_t, 3> upper{};
    std::array<double, 3> fraction{};
    for (int a = 0; a < 3; ++a)
    {
        const double top = double(m_dims[a] - 1);
        const double u = std::isnan(voxel[a]) ? 0.0 : std::clamp(voxel[a], 0.0, top);
        // Capping at top − 1 keeps a distinct upper voxel at the far border: with 5 voxels, u = 4
        // gives lower 3, upper 4 and fraction 1. With a single voxel both are 0.
        const std::size_t below = std::size_t(std::min(std::floor(u), std::max(top - 1.0, 0.0)));
        lower[std::size_t(a)] = below;
        upper[std::size_t(a)] = std::min(below + 1, std::size_t(m_dims[a] - 1));
        fraction[std::size_t(a)] = u - double(below);
    }
    const std::size_t row = std::size_t(m_dims.x());
    const std::size_t slice = row * std::size_t(m_dims.y());
    Stencil stencil;
    for (int corner = 0; corner < 8; ++corner)
    {
        double weight = 1.0;
        std::size_t index = 0;
        const std::size_t strides[3] = {1, row, slice};
        for (std::size_t a = 0; a < 3; ++a)
        {
            // Bit a of the corner number picks the upper voxel on axis a: corner 5 (binary 101) is
            // upper in x and z, lower in y.
            const bool up = (corner >> a) & 1;
            index += (up ? upper[a] : lower[a]) * strides[a];
            weight *= up ? fraction[a] : 1.0 - fraction[a];
        }
        stencil.voxel[std::size_t(corner)] = index;
        stencil.weight[std::size_t(corner)] = weight;
    }
    return stencil;
}

Eigen::Vector3d VectorGrid::at(const Eigen::Vector3d& world) const
{
    const Stencil s = stencil(world);
    Eigen::Vector3d sum = Eigen::Vector3d::Zero();
    for (std::size_t k = 0; k < 8; ++k)
        for (std::size_t c = 0; c < 3; ++c)
            sum[Eigen::Index(c)] += s.weight[k] * m_values[3 * s.voxel[k] + c];
    return sum;
}

void VectorGrid::splat(const Eigen::Vector3d& world, const Eigen::Vector3d& vector, double weight,
                       std::vector<float>& weights)
{
    const Stencil s = stencil(world);
    for (std::size_t k = 0; k < 8; ++k)
    {
        const double w = weight * s.weight[k];
        // `weights` must already hold voxelCount() entries; it is indexed here, not resized.
        weights[s.voxel[k]] += float(w);
        for (std::size_t c = 0; c < 3; ++c)
            m_values[3 * s.voxel[k] + c] += float(w * vector[Eigen::Index(c)]);
    }
}
}    // namespace Revududu
