#pragma once

#include "platform/image/ImageDescriptor.h"

namespace Revududu
{
/// Whether an image of layout `wanted` can take over the element buffer of an image of layout
/// `existing`: the same pixel type, channel count and dimensions. Spacing, intensity mapping
/// and placement may differ.
inline bool isPixelBufferCompatible(const ImageDescriptor& existing, const ImageDescriptor& wanted)
{
    return existing.pixelType == wanted.pixelType && existing.channels == wanted.channels &&
           existing.dimensions() == wanted.dimensions();
}
}    // namespace Revududu
