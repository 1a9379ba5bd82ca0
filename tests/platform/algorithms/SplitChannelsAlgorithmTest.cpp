/*
 * Checks that SplitChannelsAlgorithm turns a set of multi-channel images into one single-channel
 * set per channel, and that it refuses sets it cannot split. The images hold rising numbers, so
 * the place of a value in the source buffer can be told from the value itself. Each test builds a
 * set, runs compute, and then looks at the status before the output.
 */
#include "platform/algorithms/SplitChannelsAlgorithm.h"

#include "platform/core/ScopedLogCapture.h"
#include "platform/image/SharedImageSet.h"
#include "platform/image/TypedImage.h"
#include "tests/platform/algorithms/SampledTestImages.h"

#include <gtest/gtest.h>

#include <numeric>

namespace Revududu
{
namespace
{
std::shared_ptr<SharedImage> shortImage(int channels, short first, const Eigen::Matrix4d& toWorld)
{
    ImageDescriptor d(PixelType::Short, {4, 3, 2}, channels);
    d.setSpacing({0.5, 1.5, 2.0}, true);
    d.shift = 10.0;
    d.scale = 2.0;
    auto mem = std::make_shared<TypedImage<short>>(d);
    // Neighbouring channels get consecutive numbers: with three channels and first = 100, voxel 0
    // holds 100, 101, 102 and voxel 1 starts at 103.
    std::iota(mem->pointer(), mem->pointer() + mem->size(), first);
    return std::make_shared<SharedImage>(std::move(mem), Eigen::Matrix4d(toWorld.inverse()));
}

TEST(SplitChannelsAlgorithm, GivesOneSetPerChannelInOrderOnTheSameGrids)
{
    const Eigen::Matrix4d poseA = Testing::pose({1, 2, 3}, 0.3, {5, -2, 1});
    const Eigen::Matrix4d poseB = Testing::pose({0, 0, 1}, -0.2, {0, 4, 0});
    SharedImageSet set;
    set.add(shortImage(3, 0, poseA));
    set.add(shortImage(3, 100, poseB));
    set.setModality(Modality::XRay);
    // Not the first image, so that a focus lost in the split is noticed below.
    set.setFocus(1);

    SplitChannelsAlgorithm split(set);
    split.compute();
    EXPECT_EQ(split.status(), Algorithm::Success);
    std::vector<std::unique_ptr<SharedImageSet>> channels = split.takeOutput().extractAll<SharedImageSet>();
    ASSERT_EQ(channels.size(), 3u);
    for (int c = 0; c < 3; ++c)
    {
        const SharedImageSet& channel = *channels[std::size_t(c)];
        ASSERT_EQ(channel.size(), 2);
        EXPECT_EQ(channel.modality(), Modality::XRay);
        // Index -1 must lead to the image the source's focus was set to.
        EXPECT_EQ(channel.get(-1), channel.get(1));
        for (int i = 0; i < 2; ++i)
        {
            const SharedImage& image = *channel.get(i);
            ImageDescriptor expected = set.get(i)->descriptor();
            expected.channels = 1;
            EXPECT_EQ(image.descriptor(), expected);
            EXPECT_EQ(image.matrix(), set.get(i)->matrix());
            const auto* values = dynamic_cast<const TypedImage<short>*>(image.mem());
            const auto* source = dynamic_cast<const TypedImage<short>*>(set.get(i)->mem());
            // The cast gives null if the output is not of type short; stop here rather than
            // dereference it.
            ASSERT_TRUE(values);
            // Source channels are interleaved: channel 1 of voxel 2 is element 2 · 3 + 1 = 7,
            // which holds 7 in the first image and 107 in the second.
            for (std::size_t v = 0; v < values->size(); ++v)
                ASSERT_EQ(values->pointer()[v], source->pointer()[v * 3 + std::size_t(c)]);
        }
    }
}

TEST(SplitChannelsAlgorithm, RefusesSetsItCannotSplit)
{
    SharedImageSet empty;
    SharedImageSet mixed;
    mixed.add(shortImage(3, 0, Eigen::Matrix4d::Identity()));
    mixed.add(shortImage(2, 0, Eigen::Matrix4d::Identity()));
    SharedImageSet withoutMemory;
    withoutMemory.add(std::make_shared<SharedImage>(std::shared_ptr<MemImage>()));
    // No images, differing channel counts (3 and 2), and an image without pixel memory.
    for (SharedImageSet* set : {&empty, &mixed, &withoutMemory})
    {
        // A fresh capture for each set, opened before the algorithm runs, so the count below
        // covers this set's messages alone.
        ScopedLogCapture log;
        SplitChannelsAlgorithm split(*set);
        split.compute();
        EXPECT_EQ(split.status(), Algorithm::Error);
        EXPECT_TRUE(split.takeOutput().empty());
        EXPECT_EQ(log.messages(Log::Error).size(), 1u);
    }
}
}    // namespace
}    // namespace Revududu
