#pragma once

#include "platform/image/ImageDescriptor.h"
#include "platform/imagemath/DeviceStrategy.h"

#include <algorithm>
#include <initializer_list>

// The device strategies that the engine's nodes derive. Where a tree runs follows from its
// strategy by one rule (sentToGpu): a single image's assignment offers every tree to the host's
// GPU evaluator, whose acceptance applies it (GlExpressionEvaluator::accepts), and an image-set
// assignment applies it per frame.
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
}    // namespace Revududu::ImageMath::internal
