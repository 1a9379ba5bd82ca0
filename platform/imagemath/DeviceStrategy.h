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
}    // namespace Revududu::ImageMath
