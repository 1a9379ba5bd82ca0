#pragma once

#include "imagemath/SharedVoxel.h"
#include "imagemath/VoxelInline.h"
#include "imagemath/VoxelValues.h"
#include "platform/image/ImageDescriptor.h"

#include <Eigen/Core>
#include <omp.h>

#include <algorithm>
#include <cstddef>
#include <cstdint>
#include <vector>

// The CPU loop of sums over all voxels: every typed reduction evaluates its expression here.
// As in the assignment loop, the expression's type is a template parameter, so the whole tree
// inlines into the loop body.
//
// One pass visits every voxel once and evaluates all its channels at once (evalVoxel; element
// by element beyond maxVoxelChannels channels). The voxels, numbered x fastest, then y, then z,
// are cut into contiguous blocks of nearly equal size, one per thread of the team in thread
// order, as OpenMP's static schedule deals them. Each thread adds the values of its block, in
// voxel order, into its own double sums, one per channel, starting at 0.0; the threads' sums
// are then added in thread order into sums starting at 0.0. So a one-thread team adds every
// channel strictly in voxel order, and a team of a given size gives the same bits on every run.
namespace Revududu::ImageMath::internal
{
/// The voxels [begin, end) of one thread of a team.
struct VoxelBlock
{
    std::int64_t begin = 0;
    std::int64_t end = 0;
};

/// The block of team member `member` of `members`: the first `voxels % members` members take
/// one voxel more.
inline VoxelBlock voxelBlock(std::int64_t voxels, int member, int members)
{
    const std::int64_t base = voxels / members;
    const std::int64_t extra = voxels % members;
    const std::int64_t begin = member * base + std::min<std::int64_t>(member, extra);
    return {begin, begin + base + (member < extra ? 1 : 0)};
}

/// The sums of a team: `partial` holds `channels` sums per member, in member order.
inline Eigen::VectorXd addInThreadOrder(const std::vector<double>& partial, int members, int channels)
{
    Eigen::VectorXd result = Eigen::VectorXd::Zero(channels);
    for (int member = 0; member < members; ++member)
        for (int c = 0; c < channels; ++c)
            result[c] += partial[std::size_t(member) * std::size_t(channels) + std::size_t(c)];
    return result;
}

inline Eigen::Vector4i positionOfVoxel(std::int64_t voxel, int width, int height)
{
    const std::int64_t row = voxel / width;
    return {int(voxel % width), int(row % height), int(row / height), 0};
}

// Calls f(voxel, position) for the voxels of the block in order, row by row: within a row only
// x changes, so the compiler keeps what a tree computes from y and z out of the inner loop.
template <class F>
[[gnu::always_inline]] inline void forEachVoxelOfBlock(const ImageDescriptor& d, VoxelBlock block, F&& f)
{
    if (block.begin >= block.end)
        return;
    Eigen::Vector4i position = positionOfVoxel(block.begin, d.width, d.height);
    std::int64_t voxel = block.begin;
    while (voxel < block.end)
    {
        const std::int64_t rowEnd = std::min<std::int64_t>(block.end, voxel + (d.width - position[0]));
        for (; voxel < rowEnd; ++voxel, ++position[0])
            f(voxel, position);
        position[0] = 0;
        if (++position[1] == d.height)
        {
            position[1] = 0;
            ++position[2];
        }
    }
}

// All channels of each voxel at once; C is the channel count when known at compile time, else 0.
template <int C, class E>
void sumVoxelsOfBlock(const E& expr, const ImageDescriptor& d, VoxelBlock block, double* sums)
{
    const int channels = C > 0 ? C : d.channels;
    VoxelValues values;
    VoxelValues s{};
    forEachVoxelOfBlock(d, block, [&](std::int64_t voxel, const Eigen::Vector4i& position) RIVIZED_VOXEL_INLINE {
        VoxelFrame frame;
        expr.template evalVoxel<C>(std::size_t(voxel), position, channels, values.data(), &frame);
        forEachChannel<C>(channels, [&](int c) { s[std::size_t(c)] += values[std::size_t(c)]; });
    });
    std::copy_n(s.begin(), channels, sums);
}

// Channel by channel within each voxel, at the element index voxel × C + c.
template <class E>
void sumElementsOfBlock(const E& expr, const ImageDescriptor& d, VoxelBlock block, double* sums)
{
    const auto channels = std::size_t(d.channels);
    std::vector<double> s(channels, 0.0);
    forEachVoxelOfBlock(d, block, [&](std::int64_t voxel, Eigen::Vector4i position) {
        for (std::size_t c = 0; c < channels; ++c)
        {
            position[3] = int(c);
            s[c] += expr.eval(std::size_t(voxel) * channels + c, position);
        }
    });
    std::copy(s.begin(), s.end(), sums);
}

// The channel count of the voxel loop: the expression's own when its type fixes it, else one,
// three (vectors) and four (homogeneous points) unrolled where VectorLoops says so (see
// unrollsVectorChannels), or the run-time count.
template <bool VectorLoops, class E>
void sumBlock(const E& expr, const ImageDescriptor& d, VoxelBlock block, double* sums)
{
    constexpr int fixed = E::fixedChannels;
    if constexpr (fixed > 0 && fixed <= maxVoxelChannels)
    {
        if (d.channels == fixed)
            return sumVoxelsOfBlock<fixed>(expr, d, block, sums);
    }
    else
    {
        if (d.channels == 1)
            return sumVoxelsOfBlock<1>(expr, d, block, sums);
        if constexpr (VectorLoops)
        {
            if (d.channels == 3)
                return sumVoxelsOfBlock<3>(expr, d, block, sums);
            if (d.channels == 4)
                return sumVoxelsOfBlock<4>(expr, d, block, sums);
        }
        if (d.channels <= maxVoxelChannels)
            return sumVoxelsOfBlock<0>(expr, d, block, sums);
    }
    sumElementsOfBlock(expr, d, block, sums);
}

/// The sum of every channel of `expr` over all voxels of the layout `d` (W·H·S voxels, C
/// channels), by an OpenMP team of the default size: C entries, all 0.0 when there are no
/// voxels. The caller guarantees that C ≥ 1 and that every element the expression reads
/// exists (see readableFor). VectorLoops: whether vectors and points have loops of their own.
template <bool VectorLoops = true, class E>
Eigen::VectorXd sumTyped(const E& expr, const ImageDescriptor& d)
{
    const std::int64_t voxels = std::int64_t(std::max(d.width, 0)) * std::int64_t(std::max(d.height, 0)) *
                                std::int64_t(std::max(d.slices, 0));
    std::vector<double> partial(std::size_t(omp_get_max_threads()) * std::size_t(d.channels), 0.0);
    int members = 1;
#pragma omp parallel
    {
        const int member = omp_get_thread_num();
        if (member == 0)
            members = omp_get_num_threads();
        const VoxelBlock block = voxelBlock(voxels, member, omp_get_num_threads());
        if (block.begin < block.end)
            sumBlock<VectorLoops>(expr, d, block, partial.data() + std::size_t(member) * std::size_t(d.channels));
    }
    return addInThreadOrder(partial, members, d.channels);
}
}    // namespace Revududu::ImageMath::internal
