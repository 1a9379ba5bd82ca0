/*
 * Builds the image sets that the refinement compares in place of the raw crops. A crop first
 * becomes a descriptor, either its DISA features split into single-channel images or a plain copy,
 * and a distance image of the structure can then be appended as one more channel. Both steps
 * return new sets owned by the caller and report failure as null.
 */
#include "registration/refine/RegistrationDescriptor.h"

#include "imagemath/DistanceChannel.h"
#include "imageutils/DistanceImage.h"
#include "imageutils/FirstImageSet.h"
#include "model/AnatomicalStructure.h"
#include "platform/algorithms/SplitChannelsAlgorithm.h"
#include "platform/core/Log.h"
#include "platform/image/SharedImageSet.h"
#include "platform/ml/DISAFeaturesAlgorithm.h"

namespace Revududu::detail
{
namespace
{
std::unique_ptr<SharedImageSet> disaChannels(SharedImageSet& crop)
{
    DISAFeaturesAlgorithm features(crop);
    features.compute();
    // Success alone is not enough: a run that yields no image set also ends in null, since the
    // split below needs one.
    std::unique_ptr<SharedImageSet> featureSet = RivizedPluginUtils::firstImageSet(features.takeOutput());
    if (features.status() != Algorithm::Success || !featureSet)
        return nullptr;
    SplitChannelsAlgorithm split(*featureSet);
    split.compute();
    std::vector<std::unique_ptr<SharedImageSet>> channels = split.takeOutput().extractAll<SharedImageSet>();
    if (channels.empty())
        return nullptr;
    // Starts from the first channel's set without its image, so the loop can add every channel,
    // the first included, exactly once and in order.
    std::unique_ptr<SharedImageSet> result = channels.front()->clone(SharedImageSet::CloneWithoutImages);
    for (const std::unique_ptr<SharedImageSet>& channel : channels)
        result->add(channel->getShared(-1));
    return result;
}
}    // namespace

std::unique_ptr<SharedImageSet> computeDescriptor(SharedImageSet& crop, ASImageBasedRefine::AlignmentMethod mode)
{
    switch (mode)
    {
    case ASImageBasedRefine::DISA:
    case ASImageBasedRefine::DISA_DEMONS:
        return disaChannels(crop);
    case ASImageBasedRefine::DEMONS:
        // DEMONS works on the intensities themselves, and the copy lets the caller own the result
        // independently of the crop.
        return crop.clone(SharedImageSet::CloneAll);
    default:
        return nullptr;
    }
}

std::unique_ptr<SharedImageSet> combineWithDistanceChannel(SharedImageSet& descriptor,
                                                           const AnatomicalStructure& structure,
                                                           bool withDistanceChannel)
{
    std::unique_ptr<SharedImageSet> result = descriptor.clone(SharedImageSet::CloneAll);
    if (!withDistanceChannel || structure.meshes().empty())
        return result;
    std::unique_ptr<SharedImage> distance;
    // An empty descriptor has no first image and so no grid to sample on; the distance then stays
    // null and ends in the error below.
    if (const SharedImage* first = result->get(0))
        distance = RivizedPluginUtils::distanceImage(structure, first->descriptorWorld());
    if (!distance)
    {
        Log::logLazily(Log::Error, "RivizedPlugin.ASImageBasedRefine",
                       [] { return "Failed to compute distance image for combining with DISA descriptor"; });
        return nullptr;
    }
    SharedImageSet channel;
    channel.add(std::move(distance));
    ImageMath::assignDistanceChannel(channel);
    // Appended last, so the descriptor channels keep their indices: with 16 of them, the distance
    // channel gets index 16.
    result->add(channel.getShared(-1));
    return result;
}
}    // namespace Revududu::detail
