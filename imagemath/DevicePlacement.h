#pragma once

#include "platform/image/ImageDescriptor.h"
#include "platform/imagemath/DeviceStrategy.h"

#include <algorithm>
#include <initializer_list>

// Every decision between CPU and GPU evaluation that the engine itself makes is here. A single
// image's assignment makes none: it offers every tree to the host's GPU evaluator, whose
// acceptance decides (GlExpressionEvaluator::accepts).
namespace Revududu::ImageMath::internal
{
/// Strategy of a leaf over a shared image of this layout: FollowData, but CpuOnly for 32-bit
/// integer and double images and for images of more than four channels, which the GPU
/// evaluator cannot hold as textures.
inline DeviceStrategy strategyForImage(const ImageDescriptor& descriptor)
{
    const PixelType t = descriptor.pixelType;
    const bool gpuType = t != PixelType::Int && t != PixelType::UnsignedInt && t != PixelType::Double;
    return gpuType && descriptor.channels <= 4 ? DeviceStrategy::FollowData : DeviceStrategy::CpuOnly;
}

/// Strategy of a node from its parts (operands and own limits): the minimum, never above
/// FollowData.
inline DeviceStrategy combineStrategies(std::initializer_list<DeviceStrategy> parts)
{
    DeviceStrategy result = DeviceStrategy::FollowData;
    for (DeviceStrategy s : parts)
        result = std::min(result, s);
    return result;
}

/// Whether an image-set assignment offers a frame's tree to the GPU evaluator: when the strategy
/// sends it to the GPU, or lets the data decide and the frame already has a GPU copy. A frame
/// that is offered runs on the calling thread; any other by a CPU task on a worker thread, the
/// frames in parallel.
inline bool offeredToGpu(DeviceStrategy strategy, bool targetHasGpuCopy)
{
    return strategy == DeviceStrategy::PreferGpu || (strategy == DeviceStrategy::FollowData && targetHasGpuCopy);
}
}    // namespace Revududu::ImageMath::internal
