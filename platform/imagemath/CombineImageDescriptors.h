#pragma once

#include "platform/image/ImageDescriptor.h"

#include <optional>
#include <vector>

namespace Revududu::ImageMath::internal
{
/// The layout of a node that combines the images of its operands.
///
/// The grid (dimensions, spacing, mapping) is that of the first operand that is not a
/// 1 × 1 × 1 constant, else of the first operand. Channels: with `concatenateChannels` the
/// operands' channels one after the other (their sum), otherwise the common count, where a
/// one-channel operand matches any (their maximum). The pixel type is `pixelType` when given,
/// else the first operand's. An empty list gives a default descriptor.
ImageDescriptor combineImageDescriptors(const std::vector<ImageDescriptor>& descriptors, bool concatenateChannels,
                                        std::optional<PixelType> pixelType);
}    // namespace Revududu::ImageMath::internal
