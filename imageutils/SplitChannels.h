#pragma once

#include <memory>
#include <vector>

namespace Revududu
{
class SharedImageSet;
}

namespace Revududu::RivizedPluginUtils
{
/// One single-channel image set per channel of `images`, in channel order, as the host's
/// channel splitting makes them: set c holds channel c of every image, on the same grid and
/// pose, in the same pixel type and intensity mapping. The caller's set is read, never
/// changed; the sets are the caller's.
///
/// Empty when the host makes nothing: a set without images, an image without a memory copy
/// of a known pixel type, or images of different channel counts.
std::vector<std::unique_ptr<SharedImageSet>> splitChannels(SharedImageSet& images);
}    // namespace Revududu::RivizedPluginUtils
