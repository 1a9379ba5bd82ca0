/*
 * Checks how an expression tree is placed on the CPU or GPU: first the strategy a single image
 * leaf gets from its pixel type and channel count, then the decision reached from a strategy and
 * the whereabouts of the data, and last how several strategies combine into one.
 */
#include "imagemath/DevicePlacement.h"
#include "tests/imagemath/DataPlacement.h"

#include <gtest/gtest.h>

using namespace Revududu;
using namespace Revududu::ImageMath;

TEST(DevicePlacementTest, ImageLeavesThatTheGpuCannotHoldStayOnTheCpu)
{
    struct Case
    {
        PixelType type;
        int channels;
        DeviceStrategy expected;
    };
    // Pixel type and channel count can each bar a leaf by itself: Float passes with 4 channels but
    // not with 5, while Int fails with only 1.
    const Case cases[] = {
        {PixelType::Float, 4, DeviceStrategy::FollowData},   {PixelType::Float, 5, DeviceStrategy::CpuOnly},
        {PixelType::HalfFloat, 1, DeviceStrategy::FollowData}, {PixelType::UnsignedByte, 3, DeviceStrategy::FollowData},
        {PixelType::Short, 1, DeviceStrategy::FollowData},   {PixelType::Int, 1, DeviceStrategy::CpuOnly},
        {PixelType::UnsignedInt, 2, DeviceStrategy::CpuOnly}, {PixelType::Double, 1, DeviceStrategy::CpuOnly},
    };
    for (const Case& c : cases)
    {
        SCOPED_TRACE(testing::Message() << int(c.type) << " × " << c.channels);
        EXPECT_EQ(internal::strategyForImage(ImageDescriptor(c.type, Eigen::Vector3i(2, 2, 2), c.channels)), c.expected);
    }
}

TEST(DevicePlacementTest, TreesGoToTheGpuOnlyWhenTheStrategyOrAGpuCopySendsThem)
{
    using S = DeviceStrategy;
    Testing::forEachStrategyAndPlacement([](S strategy, const Testing::DataPlacement& placement, bool sent) {
        int asked = 0;
        // The question is passed as a callback, so the count shows whether it was asked; the
        // counter restarts at 0 for each combination.
        EXPECT_EQ(sentToGpu(strategy, [&] {
            ++asked;
            return placement.gpuCopy;
        }), sent);
        EXPECT_EQ(asked, strategy == S::FollowData ? 1 : 0) << "only a tree that follows its data asks where they lie";
    });
    EXPECT_EQ(internal::combineStrategies({S::FollowData, S::PreferGpu}), S::PreferGpu);
    EXPECT_EQ(internal::combineStrategies({}), S::FollowData);
}
