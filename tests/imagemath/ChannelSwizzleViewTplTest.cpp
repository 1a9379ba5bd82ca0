/*
 * Checks views that show chosen channels of an operand in a chosen order. labelledImage stores
 * voxel and channel in each value, so a result tells which element was read. Views are assigned to
 * an output image whose memory is compared, or asked for their descriptor, strategy and shader
 * text; a refused assignment shows as an unchanged target and a captured warning.
 */
#include "imagemath/Array.h"
#include "imagemath/ChannelSwizzleViewTpl.h"
#include "imagemath/Operators.h"
#include "platform/core/ScopedLogCapture.h"

#include "tests/imagemath/TestImages.h"

#include <gtest/gtest.h>

using namespace Revududu;
using namespace Revududu::ImageMath;
using internal::ChannelSwizzleViewTpl;

namespace
{
// Element i of a C-channel image holds 10·voxel + channel.
std::shared_ptr<SharedImage> labelledImage(const Eigen::Vector3i& dims, int channels)
{
    // Both operations on i are integer ones: with 3 channels, element 5 is voxel 1, channel 2 and
    // holds 12. Labels stay distinct for up to 10 channels.
    return TestImages::makeImage<float>(ImageDescriptor(PixelType::Float, dims, channels),
                                        [channels](std::size_t i) { return 10.0 * double(i / channels) + double(i % channels); });
}
}    // namespace

TEST(ChannelSwizzleViewTplTest, HeadShowsTheFirstChannels)
{
    auto image = labelledImage(Eigen::Vector3i(3, 2, 2), 4);
    const auto head = Array<SharedImage>(*image).head<3>();
    ImageDescriptor expected = image->descriptor();
    expected.channels = 3;
    EXPECT_EQ(head.imgDesc(), expected);
    EXPECT_EQ(head.numImgs(), 1);

    auto out = TestImages::makeImage<float>(Eigen::Vector3i(3, 2, 2), 3);
    // Operand and target have different strides, 4 and 3. Target element 3 is voxel 1, channel 0
    // and must be 10, where a flat copy would give 3.
    Array<SharedImage>{*out} = head;
    const std::vector<float> values = TestImages::values<float>(*out);
    for (std::size_t i = 0; i < values.size(); ++i)
        ASSERT_EQ(values[i], 10.0f * float(i / 3) + float(i % 3)) << i;
}

TEST(ChannelSwizzleViewTplTest, AListPicksRepeatsAndReordersChannels)
{
    auto image = labelledImage(Eigen::Vector3i(2, 2, 1), 3);
    auto out = TestImages::makeImage<float>(Eigen::Vector3i(2, 2, 1), 2);
    const ChannelSwizzleViewTpl<Array<SharedImage>> swapped(Array<SharedImage>(*image), {2, 0});
    Array<SharedImage>{*out} = swapped;
    EXPECT_EQ(TestImages::values<float>(*out), (std::vector<float>{2, 0, 12, 10, 22, 20, 32, 30}));
    EXPECT_EQ(swapped.evalString(true), "(texture(img0, texCoord).xyz).zx");

    // Element by element, the view reads the same operand channel.
    const auto typed = swapped.convertToMemImgExpr<float>();
    // Voxel (1, 1, 0) is number 1 + 1·2 = 3, so its labels are 30 to 32. The last index component
    // is the view's channel: 0 maps to operand channel 2, hence 32.
    EXPECT_EQ(typed.eval(0, Eigen::Vector4i(1, 1, 0, 0)), 32.0);
    EXPECT_EQ(typed.eval(0, Eigen::Vector4i(1, 1, 0, 1)), 30.0);

    // Repeats let a view have more channels than its operand. Five no longer fit a GLSL vector,
    // which holds at most four.
    const ChannelSwizzleViewTpl<Array<SharedImage>> five(Array<SharedImage>(*image), {1, 1, 1, 1, 1});
    EXPECT_EQ(five.imgDesc().channels, 5);
    EXPECT_EQ(five.deviceStrategy(), DeviceStrategy::CpuOnly);
    EXPECT_EQ(swapped.deviceStrategy(), DeviceStrategy::FollowData);
}

TEST(ChannelSwizzleViewTplTest, AShortViewKeepsItsOperandsCpuOnlyStrategy)
{
    auto ints = TestImages::makeImage<int>(Eigen::Vector3i(2, 2, 1), 3);
    const ChannelSwizzleViewTpl<Array<SharedImage>> view(Array<SharedImage>(*ints), {0});
    EXPECT_EQ(view.deviceStrategy(), DeviceStrategy::CpuOnly);
}

TEST(ChannelSwizzleViewTplTest, ChannelsTheOperandLacksAreRefusedNotRead)
{
    auto image = labelledImage(Eigen::Vector3i(2, 2, 1), 3);
    auto out = TestImages::makeImage<float>(ImageDescriptor(PixelType::Float, Eigen::Vector3i(2, 2, 1), 2),
                                            [](std::size_t) { return -1.0; });
    // Neither the constructor nor evalString rejects channel 3, though a vec3 has no w. The
    // refusal comes with the assignment.
    const ChannelSwizzleViewTpl<Array<SharedImage>> beyond(Array<SharedImage>(*image), {0, 3});
    EXPECT_EQ(beyond.evalString(true), "(texture(img0, texCoord).xyz).xw");
    ScopedLogCapture log;
    Array<SharedImage>{*out} = beyond;
    EXPECT_EQ(TestImages::values<float>(*out), std::vector<float>(8, -1.0f));
    // So is a target with more channels than the view shows.
    Array<SharedImage>{*out} = ChannelSwizzleViewTpl<Array<SharedImage>>(Array<SharedImage>(*image), {2});
    EXPECT_EQ(TestImages::values<float>(*out), std::vector<float>(8, -1.0f));
    EXPECT_EQ(log.messages(Log::Warning).size(), 2u);
}
