/*
 * Merges operand layouts, choosing grid, channel count and pixel type independently of each other.
 */
#include "platform/imagemath/CombineImageDescriptors.h"

#include <algorithm>

namespace Revududu::ImageMath::internal
{
namespace
{
bool isSingleVoxel(const ImageDescriptor& d)
{
    return d.width == 1 && d.height == 1 && d.slices == 1;
}
}    // namespace

ImageDescriptor combineImageDescriptors(const std::vector<ImageDescriptor>& descriptors, bool concatenateChannels,
                                        std::optional<PixelType> pixelType)
{
    if (descriptors.empty())
        return {};
    auto grid = std::find_if(descriptors.begin(), descriptors.end(), [](const auto& d) { return !isSingleVoxel(d); });
    ImageDescriptor result = grid != descriptors.end() ? *grid : descriptors.front();
    // Cleared because the copied grid brings its own count. Operands with 1 and 3 channels give 4
    // when concatenated, else 3.
    result.channels = 0;
    for (const ImageDescriptor& d : descriptors)
        result.channels = concatenateChannels ? result.channels + d.channels : std::max(result.channels, d.channels);
    // The fallback is the first operand's type, even if that is a constant and the grid came from
    // a later operand.
    result.pixelType = pixelType.value_or(descriptors.front().pixelType);
    return result;
}
}    // namespace Revududu::ImageMath::internal
