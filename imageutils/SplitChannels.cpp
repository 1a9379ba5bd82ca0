/*
 * Hands an image set to the host's channel splitting and passes on the image sets it puts out, in
 * their order.
 */
#include "imageutils/SplitChannels.h"

#include "platform/algorithms/SplitChannelsAlgorithm.h"
#include "platform/image/SharedImageSet.h"

namespace Revududu::RivizedPluginUtils
{
std::vector<std::unique_ptr<SharedImageSet>> splitChannels(SharedImageSet& images)
{
    SplitChannelsAlgorithm split(images);
    split.compute();
    return split.takeOutput().extractAll<SharedImageSet>(DataKind::Image);
}
}    // namespace Revududu::RivizedPluginUtils
