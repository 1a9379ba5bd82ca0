#pragma once

#include "platform/image/ImageDescriptorWorld.h"

#include <memory>

namespace Revududu
{
class SharedImage;
class SharedImageSet;
}

namespace Revududu::RivizedPluginUtils
{
/// Every image of `images` resampled onto exactly `grid` (its dimensions, spacing and matrix
/// to world) by the host's resampling: each channel interpolated trilinearly between voxel
/// centres, 0 outside the image's extent, the image's pixel type, channel count, shift and
/// scale kept (integers rounded half away from zero). The set is read, never changed.
///
/// Null when the host yields no image set: an empty set, an image without voxels in memory or
/// of no known pixel type, or a grid without voxels.
std::unique_ptr<SharedImageSet> resampleTo(SharedImageSet& images, const ImageDescriptorWorld& grid);

/// `image` resampled onto `grid` as above, as a new image owned by the caller; the caller's
/// image is neither changed nor taken over. Null when nothing was produced.
std::unique_ptr<SharedImage> resampleTo(SharedImage& image, const ImageDescriptorWorld& grid);
}    // namespace Revududu::RivizedPluginUtils
