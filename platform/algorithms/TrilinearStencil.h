#pragma once

#include <Eigen/Core>

#include <algorithm>
#include <cmath>
#include <cstddef>

namespace Revududu
{
/// Where a fractional voxel index falls in a grid of voxel centres (x fastest, then y, then z):
/// the two neighbouring voxels along each axis, as element offsets, and the weights of the
/// upper ones. Every grid of the registrations interpolates through it, so that they agree on
/// what lies between and beyond voxel centres.
struct TrilinearStencil
{
    std::ptrdiff_t x0, x1, y0, y1, z0, z1;
    float fx, fy, fz;

    /// The stencil of `voxel` clamped into the box of voxel centres: beyond it, the values of
    /// the nearest border voxels. An axis of one voxel has the same value everywhere. A
    /// coordinate that is not a number counts as 0.
    static TrilinearStencil clamped(const Eigen::Vector3d& voxel, const Eigen::Vector3i& dims)
    {
        std::ptrdiff_t lower[3], upper[3];
        float fraction[3];
        for (int a = 0; a < 3; ++a)
        {
            const double last = double(dims[a] - 1);
            const double u = std::isnan(voxel[a]) ? 0.0 : std::min(std::max(voxel[a], 0.0), last);
            const int below = int(u);
            lower[a] = below;
            upper[a] = std::min(below + 1, dims[a] - 1);
            fraction[a] = float(u - below);
        }
        const std::ptrdiff_t row = dims.x(), slice = row * dims.y();
        return {lower[0],         upper[0],    lower[1] * row, upper[1] * row, lower[2] * slice, upper[2] * slice,
                fraction[0],      fraction[1], fraction[2]};
    }

    /// The interpolated value of one volume of the grid.
    float sample(const float* v) const
    {
        const float c00 = v[x0 + y0 + z0] + fx * (v[x1 + y0 + z0] - v[x0 + y0 + z0]);
        const float c10 = v[x0 + y1 + z0] + fx * (v[x1 + y1 + z0] - v[x0 + y1 + z0]);
        const float c01 = v[x0 + y0 + z1] + fx * (v[x1 + y0 + z1] - v[x0 + y0 + z1]);
        const float c11 = v[x0 + y1 + z1] + fx * (v[x1 + y1 + z1] - v[x0 + y1 + z1]);
        const float c0 = c00 + fy * (c10 - c00);
        const float c1 = c01 + fy * (c11 - c01);
        return c0 + fz * (c1 - c0);
    }

    /// Calls `visit(offset, weight)` for the eight corners; the weights add up to 1.
    template <class Visit>
    void forEachCorner(Visit&& visit) const
    {
        const std::ptrdiff_t xs[2] = {x0, x1}, ys[2] = {y0, y1}, zs[2] = {z0, z1};
        const double wx[2] = {1.0 - fx, fx}, wy[2] = {1.0 - fy, fy}, wz[2] = {1.0 - fz, fz};
        for (int k = 0; k < 2; ++k)
            for (int j = 0; j < 2; ++j)
                for (int i = 0; i < 2; ++i)
                    visit(xs[i] + ys[j] + zs[k], wx[i] * wy[j] * wz[k]);
    }
};
}    // namespace Revududu
