#include "platform/ct/DigitallyReconstructedRadiograph.h"

#include "platform/algorithms/ScalarGrid.h"
#include "platform/display/FrameProjection.h"

#include <Eigen/Geometry>
#include <Eigen/LU>

#include <algorithm>
#include <cmath>
#include <limits>

namespace Revududu::CT
{
namespace
{
/// The integral along one ray given in voxel index coordinates (a unit direction per mm is
/// `perMm` index units per mm), over t in [tMin, ∞) as far as the box of voxel centres reaches.
float rayIntegral(const ScalarGrid& volume, const Eigen::Vector3d& origin, const Eigen::Vector3d& direction,
                  double mmPerUnit, double tMin)
{
    double enter = tMin;
    double leave = std::numeric_limits<double>::infinity();
    for (int a = 0; a < 3; ++a)
    {
        const double last = double(volume.dims[a] - 1);
        if (std::abs(direction[a]) < 1e-15)
        {
            if (origin[a] < 0.0 || origin[a] > last)
                return 0.0f;
            continue;
        }
        double t0 = (0.0 - origin[a]) / direction[a];
        double t1 = (last - origin[a]) / direction[a];
        if (t0 > t1)
            std::swap(t0, t1);
        enter = std::max(enter, t0);
        leave = std::min(leave, t1);
    }
    if (!(leave > enter))
        return 0.0f;
    // Half-voxel steps along the ray (direction is normalised in index units). Every sample
    // lies in the box of voxel centres, so the interpolation needs no clamping but at the far
    // faces, where the upper neighbour is the voxel itself.
    const int steps = std::max(1, int(std::ceil((leave - enter) / 0.5)));
    const double dt = (leave - enter) / steps;
    const float* values = volume.values.data();
    const std::ptrdiff_t row = volume.dims.x(), slice = row * volume.dims.y();
    const Eigen::Vector3i lastLower = (volume.dims.array() - 2).max(0);
    const double upper[3] = {double(volume.dims.x() - 1), double(volume.dims.y() - 1), double(volume.dims.z() - 1)};
    const std::ptrdiff_t dx = volume.dims.x() > 1 ? 1 : 0;
    const std::ptrdiff_t dy = volume.dims.y() > 1 ? row : 0;
    const std::ptrdiff_t dz = volume.dims.z() > 1 ? slice : 0;
    const Eigen::Vector3d first = origin + (enter + 0.5 * dt) * direction;
    const Eigen::Vector3d step = dt * direction;
    double sum = 0.0;
    for (int s = 0; s < steps; ++s)
    {
        // Plain numbers in the innermost loop: it runs for every sample of every ray.
        const double at[3] = {first.x() + s * step.x(), first.y() + s * step.y(), first.z() + s * step.z()};
        int index[3];
        float fraction[3];
        for (int a = 0; a < 3; ++a)
        {
            const double u = std::clamp(at[a], 0.0, upper[a]);
            index[a] = std::min(int(u), lastLower[a]);
            fraction[a] = float(u - index[a]);
        }
        const float* v = values + index[0] + index[1] * row + index[2] * slice;
        const float c00 = v[0] + fraction[0] * (v[dx] - v[0]);
        const float c10 = v[dy] + fraction[0] * (v[dy + dx] - v[dy]);
        const float c01 = v[dz] + fraction[0] * (v[dz + dx] - v[dz]);
        const float c11 = v[dz + dy] + fraction[0] * (v[dz + dy + dx] - v[dz + dy]);
        const float c0 = c00 + fraction[1] * (c10 - c00);
        const float c1 = c01 + fraction[1] * (c11 - c01);
        sum += c0 + fraction[2] * (c1 - c0);
    }
    return float(sum * dt * mmPerUnit);
}
}    // namespace

DigitallyReconstructedRadiograph DigitallyReconstructedRadiograph::render(const ScalarGrid& volume,
                                                                          const FrameProjection& frame, int stride,
                                                                          const Eigen::Matrix4d& volumeToWorld)
{
    DigitallyReconstructedRadiograph drr;
    drr.stride = std::max(1, stride);
    drr.width = (frame.width + drr.stride - 1) / drr.stride;
    drr.height = (frame.height + drr.stride - 1) / drr.stride;
    drr.values.assign(std::size_t(drr.width) * std::size_t(drr.height), 0.0f);
    if (volume.values.empty() || drr.values.empty())
        return drr;

    const Eigen::Matrix4d worldToIndex = volume.pixelToWorld.inverse() * volumeToWorld.inverse();
    const Eigen::Matrix3d linear = worldToIndex.topLeftCorner<3, 3>();
    const bool perspective = frame.perspective();
    const int count = drr.width * drr.height;
    const FrameProjection::Rays rays(frame);
#pragma omp parallel for schedule(dynamic, 64)
    for (int p = 0; p < count; ++p)
    {
        const int a = p % drr.width, b = p / drr.width;
        Eigen::Vector3d origin, direction;
        rays.ray(drr.pixelX(a), drr.pixelY(b), origin, direction);
        const Eigen::Vector3d indexOrigin = (worldToIndex * origin.homogeneous()).head<3>();
        Eigen::Vector3d indexDirection = linear * direction;
        const double unitsPerMm = indexDirection.norm();
        indexDirection /= unitsPerMm;
        // Parallel rays run through the whole volume; perspective ones start at the source.
        const double tMin = perspective ? 0.0 : -std::numeric_limits<double>::infinity();
        drr.values[std::size_t(p)] = rayIntegral(volume, indexOrigin, indexDirection, 1.0 / unitsPerMm, tMin);
    }
    return drr;
}
}    // namespace Revududu::CT
