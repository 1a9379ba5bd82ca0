/*
 * Deinterleaves the voxels of a set's images into one single-channel set per channel. A first pass
 * checks the whole set, a second builds the output, so a set that fails a check produces nothing.
 * The results wait in the algorithm until takeOutput() moves them out; a set of 2 images with 3
 * channels gives 3 sets of 2 images.
 */
#include "platform/algorithms/SplitChannelsAlgorithm.h"

#include "platform/algorithms/TypedImageVisit.h"
#include "platform/core/Log.h"
#include "platform/image/SharedImageSet.h"

#include <string>

namespace Revududu
{
namespace
{
constexpr const char* splitChannelsLogCategory = "SplitChannelsAlgorithm";

/// Channel `channel` of a memory image as a one-channel image of the same element type.
std::shared_ptr<MemImage> channelImage(const MemImage& image, int channel)
{
    ImageDescriptor layout = image.descriptor();
    const std::size_t channels = std::size_t(layout.channels);
    layout.channels = 1;
    std::shared_ptr<MemImage> out = MemImage::create(layout);
    visitTypedImage(image, [&]<class T>(const TypedImage<T>& in) {
        // Channels are interleaved per voxel: with 3 channels, channel 1 is read from elements 1,
        // 4, 7 and so on.
        const T* source = in.pointer() + channel;
        // The reference cast throws std::bad_cast should the new image not have the source's
        // element type.
        T* target = dynamic_cast<TypedImage<T>&>(*out).pointer();
        const std::size_t voxels = layout.numberOfElements();
        for (std::size_t i = 0; i < voxels; ++i)
            target[i] = source[i * channels];
    });
    return out;
}
}    // namespace

SplitChannelsAlgorithm::SplitChannelsAlgorithm(SharedImageSet& images)
    : m_images(images)
{
}

SplitChannelsAlgorithm::~SplitChannelsAlgorithm() = default;

void SplitChannelsAlgorithm::compute()
{
    m_channels.clear();
    // Error stands until the last line, so the early returns need not set a status.
    setStatus(Error);
    if (m_images.size() == 0)
    {
        Log::log(Log::Error, splitChannelsLogCategory, "The image set holds no image");
        return;
    }
    int channels = -1;
    for (int i = 0; i < m_images.size(); ++i)
    {
        const SharedImage& image = *m_images.get(i);
        const MemImage* mem = image.mem();
        bool known = mem && mem->descriptor().numberOfElements() > 0;
        // The empty visitor only tests whether the element type is known; the short circuit keeps
        // a null image from being dereferenced.
        known = known && visitTypedImage(*mem, [](const auto&) {});
        if (!known)
        {
            Log::log(Log::Error, splitChannelsLogCategory, "Image " + std::to_string(i) + " has no voxels in memory of a known pixel type");
            return;
        }
        // −1 means that no image has been seen yet, so the first image sets the count for the
        // others.
        if (channels >= 0 && mem->descriptor().channels != channels)
        {
            Log::log(Log::Error, splitChannelsLogCategory, "The images of the set differ in channel count");
            return;
        }
        channels = mem->descriptor().channels;
    }
    std::vector<std::unique_ptr<SharedImageSet>> sets;
    for (int c = 0; c < channels; ++c)
    {
        std::unique_ptr<SharedImageSet> set = m_images.clone(SharedImageSet::CloneWithoutImages);
        for (int i = 0; i < m_images.size(); ++i)
        {
            const SharedImage& image = *m_images.get(i);
            set->add(std::make_shared<SharedImage>(channelImage(*image.mem(), c), image.matrix()));
        }
        sets.push_back(std::move(set));
    }
    m_channels = std::move(sets);
    setStatus(Success);
}

OwningDataList SplitChannelsAlgorithm::takeOutput()
{
    OwningDataList list;
    for (auto& set : m_channels)
        list.add(std::move(set));
    // The moved-from pointers are null; clearing them makes a second call return an empty list.
    m_channels.clear();
    return list;
}
}    // namespace Revududu
