#pragma once

#include <array>
#include <cstddef>
#include <type_traits>
#include <utility>

namespace Revududu::ImageMath::internal
{
/// The most channels the typed loop evaluates voxel by voxel. Every typed node evaluates the
/// element (x, y, z, c) on its own (`eval`) and, for up to this many channels, all channels of
/// a voxel at once (`evalVoxel<N>`), which the loop prefers: a channel combination then reaches
/// each operand once per voxel instead of dispatching per channel, and nodes that compute from
/// the voxel (coordinates, resampling) map it once for all its channels. Both give the same
/// values.
///
/// N is the channel count when the types fix it (`fixedChannels` of a node: a per-channel
/// constant fixes its products, a channel sum has one), so that vectors and matrix rows are
/// evaluated unrolled; 0 when only the run-time count is known.
inline constexpr int maxVoxelChannels = 16;

/// Whether the loops over images of element type T unroll vectors (3 channels) and homogeneous
/// points (4) in loops of their own. Vector fields and points are stored as floating point;
/// integer images are labels and masks, and an integer image of such a channel count takes the
/// run-time channel loop, with the same values, so that each tree compiles fewer loops for the
/// six integer types.
template <class T>
inline constexpr bool unrollsVectorChannels = std::is_floating_point_v<T>;

/// The channel values of one voxel.
using VoxelValues = std::array<double, maxVoxelChannels>;

/// The values of one voxel of N channels (N = 0: a count known only at run time, up to
/// maxVoxelChannels). Sized to a known count, a buffer that a node fills and its parent reads
/// back is small enough for the compiler to keep in registers; one of maxVoxelChannels values
/// goes through memory.
template <int N>
using VoxelBuffer = std::array<double, std::size_t(N > 0 ? N : maxVoxelChannels)>;

/// The channel values of one voxel in each of K lanes, lane k's from element k · stride: N
/// channels a lane (0: known only at run time), sized as VoxelBuffer.
template <std::size_t K, int N = 0>
struct LaneBuffer
{
    static constexpr int stride = N > 0 ? N : maxVoxelChannels;
    std::array<double, K * std::size_t(stride)> values;
};

/// Calls f(c) for the channels c of a voxel: 0 to N − 1, unrolled, when the count N is known
/// at compile time; 0 to channels − 1 when N is 0.
template <int N, class F>
[[gnu::always_inline]] inline void forEachChannel(int channels, F&& f)
{
    if constexpr (N > 0)
        [&]<int... C>(std::integer_sequence<int, C...>) __attribute__((always_inline)) {
            (f(C), ...);
        }(std::make_integer_sequence<int, N>{});
    else
        for (int c = 0; c < channels; ++c)
            f(c);
}

/// The channel count of a node whose type fixes it (0: known only at run time) as the parent
/// of operands with the counts L and R sees it when it combines them element by element: a
/// count above one fixes the node's (the other operand must match it or be one constant for
/// every channel), two fixed counts give the larger.
constexpr int elementwiseChannels(int left, int right)
{
    if (left == 0)
        return right > 1 ? right : 0;
    if (right == 0)
        return left > 1 ? left : 0;
    return left > right ? left : right;
}
}    // namespace Revududu::ImageMath::internal
