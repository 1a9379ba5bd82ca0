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
/// Rays are cast in tiles of tileSize² pixels: neighbouring rays read mostly the same voxels,
/// which a tile finds still in the cache.
constexpr int tileSize = 8;

/// The volume as the rays see it: bilinear between the voxel centres of each slice across the
/// ray, and out to the faces of the volume's box, half a voxel beyond the outer centres, the
/// value at the nearest point of the box of centres. Positions are box coordinates, voxel
/// index + ½, so that the volume's box is [0, dims).
struct SlicedVolume
{
    const float* values;
    Eigen::Vector3i dims;
    std::ptrdiff_t strides[3];
    /// Per axis: the highest index of a sample's lower neighbour, the offset to its upper one
    /// (0 along an axis of one voxel, where the volume is a slab of constant value), and the
    /// last voxel centre as a float.
    int lastLower[3];
    std::ptrdiff_t up[3];
    float lastCentre[3];

    explicit SlicedVolume(const ScalarGrid& volume)
        : values(volume.values.data())
        , dims(volume.dims)
        , strides{1, std::ptrdiff_t(volume.dims.x()), std::ptrdiff_t(volume.dims.x()) * volume.dims.y()}
    {
        for (int a = 0; a < 3; ++a)
        {
            lastLower[a] = std::max(0, dims[a] - 2);
            up[a] = dims[a] > 1 ? strides[a] : 0;
            lastCentre[a] = float(dims[a] - 1);
        }
    }

    /// The integral of the volume along origin + t·direction (box coordinates per unit of t)
    /// over t ≥ tMin, clipped to the volume's box, by Joseph's method: the ray's part in each
    /// slab of voxels across its main axis times the volume at the ray's crossing of the slab's
    /// centre plane. One bilinear sample per slab keeps the integral smooth in the ray, as a
    /// registration needs, at a quarter of the reads of trilinear samples half a voxel apart.
    float rayIntegral(const Eigen::Vector3d& origin, const Eigen::Vector3d& direction, double tMin) const
    {
        double enter = tMin;
        double leave = std::numeric_limits<double>::infinity();
        for (int a = 0; a < 3; ++a)
        {
            if (direction[a] == 0.0)
            {
                if (!(origin[a] >= 0.0 && origin[a] < dims[a]))
                    return 0.0f;
                continue;
            }
            const double perUnit = 1.0 / direction[a];
            double t0 = -origin[a] * perUnit;
            double t1 = (dims[a] - origin[a]) * perUnit;
            if (t0 > t1)
                std::swap(t0, t1);
            enter = std::max(enter, t0);
            leave = std::min(leave, t1);
        }
        if (!(leave > enter))
            return 0.0f;

        int along = 0;
        direction.cwiseAbs().maxCoeff(&along);
        const int across0 = (along + 1) % 3, across1 = (along + 2) % 3;
        const double perUnit = 1.0 / direction[along];
        const double slabLength = std::abs(perUnit);
        // The slabs the segment touches, and its length within the first and the last of them.
        const double atEnter = origin[along] + enter * direction[along];
        const double atLeave = origin[along] + leave * direction[along];
        const int lastSlab = dims[along] - 1;
        const int low = std::clamp(int(std::floor(std::min(atEnter, atLeave))), 0, lastSlab);
        const int high = std::clamp(int(std::floor(std::max(atEnter, atLeave))), 0, lastSlab);
        const auto partIn = [&](int slab) {
            const double t0 = (slab - origin[along]) * perUnit, t1 = (slab + 1 - origin[along]) * perUnit;
            return std::max(0.0, std::min(leave, std::max(t0, t1)) - std::max(enter, std::min(t0, t1)));
        };
        // Where the ray crosses the centre plane of slab c, in voxel positions across: base +
        // c·increment, in floats (a sample needs a few parts in a million of a voxel).
        const double toFirstCentre = (0.5 - origin[along]) * perUnit;
        const float base0 = float(origin[across0] + toFirstCentre * direction[across0] - 0.5);
        const float base1 = float(origin[across1] + toFirstCentre * direction[across1] - 0.5);
        const float increment0 = float(perUnit * direction[across0]);
        const float increment1 = float(perUnit * direction[across1]);
        const std::ptrdiff_t stride0 = strides[across0], stride1 = strides[across1], slabStride = strides[along];
        const std::ptrdiff_t up0 = up[across0], up1 = up[across1];
        const int lastLower0 = lastLower[across0], lastLower1 = lastLower[across1];
        const float lastCentre0 = lastCentre[across0], lastCentre1 = lastCentre[across1];
        const float firstPart = float(partIn(low)), lastPart = float(partIn(high));
        const float inner = float(slabLength);
        float sum = 0.0f;
        for (int slab = low; slab <= high; ++slab)
        {
            // Clamped into the box of voxel centres: beyond it, out to the faces, the volume
            // keeps the value of its outer voxels.
            const float x = std::clamp(base0 + float(slab) * increment0, 0.0f, lastCentre0);
            const float y = std::clamp(base1 + float(slab) * increment1, 0.0f, lastCentre1);
            const int i = std::min(int(x), lastLower0);
            const int j = std::min(int(y), lastLower1);
            const float u = x - float(i), v = y - float(j);
            const float* at = values + slab * slabStride + i * stride0 + j * stride1;
            const float c0 = at[0] + u * (at[up0] - at[0]);
            const float c1 = at[up1] + u * (at[up1 + up0] - at[up1]);
            const float part = slab == low ? firstPart : slab == high ? lastPart : inner;
            sum += (c0 + v * (c1 - c0)) * part;
        }
        return sum;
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
    const double tMin = frame.perspective() ? 0.0 : -std::numeric_limits<double>::infinity();
    const SlicedVolume sampled(volume);
    const FrameProjection::Rays rays(frame);
    // A ray takes at most as many samples as the volume is wide along its axes; a shared range of
    // bands of tiles holds a few hundred thousand of them, so that small radiographs stay on one
    // thread.
    const std::size_t samplesPerBand = std::size_t(tileSize) * std::size_t(drr.width) * std::size_t(volume.dims.sum());
    const std::size_t bands = (std::size_t(drr.height) + tileSize - 1) / tileSize;
    const std::size_t bandsPerRange = std::max<std::size_t>(1, 300000 / std::max<std::size_t>(1, samplesPerBand));
    shareWork(bands, bandsPerRange, [&](std::size_t begin, std::size_t end) {
        for (std::size_t band = begin; band < end; ++band)
        {
            const int top = int(band * tileSize), bottom = std::min(drr.height, top + tileSize);
            for (int left = 0; left < drr.width; left += tileSize)
                for (int b = top; b < bottom; ++b)
                    for (int a = left; a < std::min(drr.width, left + tileSize); ++a)
                    {
                        Eigen::Vector3d origin, direction;
                        rays.ray(drr.pixelX(a), drr.pixelY(b), origin, direction);
                        drr.values[std::size_t(b) * std::size_t(drr.width) + std::size_t(a)] = sampled.rayIntegral(
                            (worldToBoxes * origin.homogeneous()).head<3>(), linear * direction, tMin);
                    }
        }
    });
    return drr;
}
}    // namespace Revududu::CT
