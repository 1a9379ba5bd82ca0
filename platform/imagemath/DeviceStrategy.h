#pragma once

#include <cstdint>

namespace Revududu::ImageMath
{
/// How far the GPU evaluator may take an expression; ordered, a tree's strategy is the minimum
/// over its nodes.
enum class DeviceStrategy : std::int32_t
{
    CpuOnly = 0,       ///< always evaluated on the CPU
    PreferGpu = 1,     ///< offered to the GPU evaluator wherever its data lie
    FollowData = 2,    ///< on the GPU where its data already are (a GPU copy of the target or of an
                       ///< image it reads; of the frame, for a frame of an image set), else on the CPU
};

/// Whether a tree of `strategy` goes to the GPU: the one rule of every choice between the
/// devices. PreferGpu sends it wherever its data lie, FollowData where they already are on the
/// GPU, which dataOnGpu() tells (asked only then: finding out may walk the tree's leaves).
template <class DataOnGpu>
bool sentToGpu(DeviceStrategy strategy, DataOnGpu&& dataOnGpu)
{
    return strategy == DeviceStrategy::PreferGpu || (strategy == DeviceStrategy::FollowData && dataOnGpu());
}
}    // namespace Revududu::ImageMath
