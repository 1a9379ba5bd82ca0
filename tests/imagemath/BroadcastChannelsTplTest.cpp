/*
 * Checks broadcast(operand, n), which repeats the operand's channel 0 on n channels: its
 * descriptor, device strategy, shader text and stored values. The test images label elements by
 * voxel and channel, so a value read back tells which element it came from. Assigning the
 * expression to an Array evaluates it into the target, either a SharedImage or, after conversion
 * to typed operands, a TypedImage. A counting leaf shows how often the operand is read, and a log
 * capture shows which assignments are refused.
 */
#include "imagemath/Array.h"
#include "imagemath/BroadcastChannelsTpl.h"
#include "imagemath/ChannelSwizzleViewTpl.h"
#include "imagemath/ReductionWrapperTpl.h"
#include "platform/core/ScopedLogCapture.h"

#include "tests/imagemath/CountingLeaf.h"
#include "tests/imagemath/TestImages.h"

#include <gtest/gtest.h>

#include <stdexcept>

using namespace Revududu;
using namespace Revududu::ImageMath;

namespace
{
// Element i of a C-channel image holds 10·voxel + channel.
std::shared_ptr<SharedImage> labelledImage(int channels, PixelType type = PixelType::Float)
{
    return TestImages::makeImageOfType(type, TestImages::smallGrid, channels, [channels](std::size_t i) {
        return 10.0 * double(i / std::size_t(channels)) + double(i % std::size_t(channels));
    });
}

// broadcast(image, n) into a new float image of n channels.
std::vector<float> broadcastInto(SharedImage& image, int n)
{
    auto target = TestImages::makeImage<float>(TestImages::smallGrid, n);
    // The braces matter: with parentheses this statement would declare a pointer named target
    // instead of assigning through a temporary Array.
    Array<SharedImage>{*target} = broadcast(Array<SharedImage>(image), n);
    return TestImages::values<float>(*target);
}
}    // namespace

TEST(BroadcastChannelsTplTest, EveryChannelIsChannelZeroOfTheOperand)
{
    auto one = labelledImage(1);
    const auto four = broadcast(Array<SharedImage>(*one), 4);
    ImageDescriptor expected = one->descriptor();
    expected.channels = 4;
    EXPECT_EQ(four.imgDesc(), expected);
    EXPECT_EQ(four.deviceStrategy(), DeviceStrategy::FollowData);
    EXPECT_EQ(four.numImgs(), 1);
    // The inner .x reduces the texture sample to the operand's single channel; .xxxx then repeats
    // that scalar on four.
    EXPECT_EQ(four.evalString(true), "(texture(img0, texCoord).x).xxxx");

    const std::vector<float> fromOne = broadcastInto(*one, 4);
    // Channels 1 and 2 of this operand hold 10·v + 1 and 10·v + 2, so copying channels through
    // unchanged would fail below.
    const std::vector<float> fromThree = broadcastInto(*labelledImage(3), 3);
    for (std::size_t v = 0; v < TestImages::smallGridVoxels; ++v)
    {
        for (std::size_t c = 0; c < 4; ++c)
            ASSERT_EQ(fromOne[4 * v + c], 10.0f * float(v)) << v;
        for (std::size_t c = 0; c < 3; ++c)
            ASSERT_EQ(fromThree[3 * v + c], 10.0f * float(v)) << v;
    }
}

TEST(BroadcastChannelsTplTest, AViewOfOneChannelSpreadOverFour)
{
    auto image = labelledImage(3);
    // The view's only channel is the image's channel 2, so the broadcast's channel 0 is that one:
    // target element 7 lies in voxel 1 and holds 12.
    const auto shared = broadcast(internal::ChannelSwizzleViewTpl<Array<SharedImage>>(Array<SharedImage>(*image), {2}), 4);
    EXPECT_EQ(shared.imgDesc().channels, 4);
    EXPECT_EQ(shared.evalString(true), "((texture(img0, texCoord).xyz).z).xxxx");

    const auto typed = shared.convertToMemImgExpr<float>();
    TypedImage<float> target(ImageDescriptor(PixelType::Float, TestImages::smallGrid, 4));
    Array<TypedImage<float>, float, false>{&target} = typed;
    for (std::size_t i = 0; i < target.size(); ++i)
        ASSERT_EQ(target.pointer()[i], 10.0f * float(i / 4) + 2.0f) << i;
}

TEST(BroadcastChannelsTplTest, ChannelCountsAndStrategies)
{
    auto floats = labelledImage(1);
    const auto none = broadcast(Array<SharedImage>(*floats), 0);
    EXPECT_EQ(none.imgDesc().channels, 0);
    EXPECT_EQ(none.deviceStrategy(), DeviceStrategy::FollowData);
    // Five channels no longer fit a four-component shader vector, which leaves the CPU; zero
    // channels are accepted, and a negative count throws.
    const auto five = broadcast(Array<SharedImage>(*floats), 5);
    EXPECT_EQ(five.imgDesc().channels, 5);
    EXPECT_EQ(five.deviceStrategy(), DeviceStrategy::CpuOnly);
    auto doubles = labelledImage(1, PixelType::Double);
    EXPECT_EQ(broadcast(Array<SharedImage>(*doubles), 4).deviceStrategy(), DeviceStrategy::CpuOnly);
    EXPECT_EQ(broadcast(Array<SharedImage>(*doubles), 4).imgDesc().pixelType, PixelType::Double);
    EXPECT_THROW(broadcast(Array<SharedImage>(*floats), -1), std::length_error);
}

TEST(BroadcastChannelsTplTest, TheOperandIsEvaluatedOncePerVoxel)
{
    const TestImages::CountingLeaf leaf(ImageDescriptor(PixelType::Float, TestImages::smallGrid));
    TypedImage<double> target(ImageDescriptor(PixelType::Double, TestImages::smallGrid, 4));
    Array<TypedImage<double>, double, false>{&target} = broadcast(leaf, 4);
    EXPECT_EQ(leaf.counts().voxels, long(TestImages::smallGridVoxels));
    // The leaf is read by whole voxels, not by elements, so four target channels cost one read.
    EXPECT_EQ(leaf.counts().elements, 0);
    for (std::size_t i = 0; i < target.size(); ++i)
        ASSERT_EQ(target.pointer()[i], double(i / 4)) << i;

    const Eigen::VectorXd sums = broadcast(leaf, 4).sum();
    // The counts accumulate over both evaluations. Each channel sums the voxel indices 0 + 1 + … +
    // 11 = 66.
    EXPECT_EQ(leaf.counts().voxels, 2 * long(TestImages::smallGridVoxels));
    EXPECT_EQ(sums, Eigen::Vector4d::Constant(66.0));
}

TEST(BroadcastChannelsTplTest, TargetsTheBroadcastCannotFillAreRefused)
{
    auto image = labelledImage(1);
    auto elsewhere = TestImages::makeImage<float>(Eigen::Vector3i(3, 2, 1));
    // No label is negative, so a −1 that survives proves the element was not written.
    auto target = TestImages::makeImageOfType(PixelType::Float, TestImages::smallGrid, 4, [](std::size_t) { return -1; });
    ScopedLogCapture log;
    // Three channels do not fit the target's four; the next assignment has matching channels but
    // another grid. Each leaves one warning.
    Array<SharedImage>{*target} = broadcast(Array<SharedImage>(*image), 3);
    Array<SharedImage>{*target} = broadcast(Array<SharedImage>(*elsewhere), 4);
    EXPECT_EQ(TestImages::values<float>(*target), std::vector<float>(4 * TestImages::smallGridVoxels, -1.0f));
    EXPECT_EQ(log.messages(Log::Warning).size(), 2u);
}
