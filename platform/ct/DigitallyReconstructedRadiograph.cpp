#include "platform/ct/DigitallyReconstructedRadiograph.h"

#include "platform/algorithms/ScalarGrid.h"
#include "platform/algorithms/WorkSharing.h"
#include "platform/display/FrameProjection.h"

#include <Eigen/Geometry>
#include <Eigen/LU>

#include <algorithm>
#include <cmath>
#include <cstddef>
#include <limits>

namespace Revududu::CT
{
namespace
{
constexpr double never = std::numeric_limits<double>::infinity();

/// One axis of a ray's walk through the boxes: the ray parameter of the next plane between
/// boxes it crosses, the parameter from one plane to the next, the planes still to cross, and
/// the step to the next box's value.
struct AxisWalk
{
    double next;
    double across;
    int remaining;
    std::ptrdiff_t step;
};

/// The volume as the rays see it, in box coordinates: voxel index + ½, so that voxel i fills
/// [i, i + 1) along each axis and the volume's box is [0, dims).
struct VoxelBoxes
{
    const float* values;
    Eigen::Vector3i dims;
    std::ptrdiff_t strides[3];

    explicit VoxelBoxes(const ScalarGrid& volume)
        : values(volume.values.data())
        , dims(volume.dims)
        , strides{1, std::ptrdiff_t(volume.dims.x()), std::ptrdiff_t(volume.dims.x()) * volume.dims.y()}
    {
    }

    /// The integral of the values along origin + t·direction (box coordinates per unit of t)
    /// over t ≥ tMin: each voxel's value times the length of t the ray spends in its box,
    /// walked box by box from the ray's entry to its exit (Amanatides and Woo's traversal).
    float rayIntegral(const Eigen::Vector3d& origin, const Eigen::Vector3d& direction, double tMin) const
    {
        double enter = tMin;
        double leave = never;
        double perUnit[3];
        for (int a = 0; a < 3; ++a)
        {
            if (direction[a] == 0.0)
            {
                if (!(origin[a] >= 0.0 && origin[a] < dims[a]))
                    return 0.0f;
                perUnit[a] = never;
                continue;
            }
            perUnit[a] = 1.0 / direction[a];
            double t0 = -origin[a] * perUnit[a];
            double t1 = (dims[a] - origin[a]) * perUnit[a];
            if (t0 > t1)
                std::swap(t0, t1);
            enter = std::max(enter, t0);
            leave = std::min(leave, t1);
        }
        if (!(leave > enter))
            return 0.0f;

        // The first and last boxes come from the ends of the segment, clamped into the volume
        // against rounding at the faces; the walk then crosses exactly the planes in between,
        // so it never leaves the volume. A ray running along a plane between boxes may count a
        // crossing that its rounded plane time puts far outside the segment: the crossing
        // times are held within it.
        AxisWalk walks[3];
        std::ptrdiff_t offset = 0;
        for (int a = 0; a < 3; ++a)
        {
            const int last = dims[a] - 1;
            const int first = std::clamp(int(std::floor(origin[a] + enter * direction[a])), 0, last);
            const int end = std::clamp(int(std::floor(origin[a] + leave * direction[a])), 0, last);
            offset += first * strides[a];
            AxisWalk& walk = walks[a];
            walk.remaining = std::abs(end - first);
            walk.step = direction[a] > 0.0 ? strides[a] : -strides[a];
            walk.across = std::abs(perUnit[a]);
            walk.next = walk.remaining > 0 ? (first + (direction[a] > 0.0 ? 1 : 0) - origin[a]) * perUnit[a] : never;
        }
        // The axes as plain locals, not an array indexed by the axis that comes next: the walk's
        // state then stays in registers, and the three crossings are three predicted branches.
        AxisWalk x = walks[0], y = walks[1], z = walks[2];
        const float* voxel = values + offset;
        double t = enter;
        double sum = 0.0;
        const auto cross = [&](AxisWalk& axis) {
            const double crossing = std::clamp(axis.next, t, leave);
            sum += double(*voxel) * (crossing - t);
            t = crossing;
            voxel += axis.step;
            axis.next = --axis.remaining > 0 ? axis.next + axis.across : never;
        };
        for (int crossings = x.remaining + y.remaining + z.remaining; crossings > 0; --crossings)
        {
            if (x.next <= y.next && x.next <= z.next)
                cross(x);
            else if (y.next <= z.next)
                cross(y);
            else
                cross(z);
        }
        sum += double(*voxel) * (leave - t);
        return float(sum);
    }
};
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

    // World mm to box coordinates. The rays' directions are unit vectors in world, so their
    // parameter stays in mm through this affine map and the sums need no rescaling.
    Eigen::Matrix4d worldToBoxes = volume.pixelToWorld.inverse() * volumeToWorld.inverse();
    worldToBoxes.topRightCorner<3, 1>() += Eigen::Vector3d::Constant(0.5);
    const Eigen::Matrix3d linear = worldToBoxes.topLeftCorner<3, 3>();
    // Parallel rays run through the whole volume; perspective ones start at the source.
    const double tMin = frame.perspective() ? 0.0 : -never;
    const VoxelBoxes boxes(volume);
    const FrameProjection::Rays rays(frame);
    // A ray crosses about as many boxes as the volume is wide along its axes; a shared range of
    // rows is a few hundred thousand of them, so that small radiographs stay on one thread.
    const std::size_t boxesPerRow = std::size_t(drr.width) * std::size_t(volume.dims.sum());
    const std::size_t rowsPerRange = std::max<std::size_t>(1, 300000 / std::max<std::size_t>(1, boxesPerRow));
    shareWork(std::size_t(drr.height), rowsPerRange, [&](std::size_t begin, std::size_t end) {
        for (std::size_t b = begin; b < end; ++b)
            for (int a = 0; a < drr.width; ++a)
            {
                Eigen::Vector3d origin, direction;
                rays.ray(drr.pixelX(a), drr.pixelY(int(b)), origin, direction);
                drr.values[b * std::size_t(drr.width) + std::size_t(a)] = boxes.rayIntegral(
                    (worldToBoxes * origin.homogeneous()).head<3>(), linear * direction, tMin);
            }
    });
    return drr;
}
}    // namespace Revududu::CT
