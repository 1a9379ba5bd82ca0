#include "imagemath/DevicePlacement.h"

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

TEST(DevicePlacementTest, TreesAreOfferedToTheGpuOnlyWhenTheStrategyOrAGpuCopySendsThem)
{
    using S = DeviceStrategy;
    struct Case
    {
        S strategy;
        bool gpuCopy;
        bool offered;
    };
    const Case cases[] = {
        {S::CpuOnly, false, false},   {S::CpuOnly, true, false},   {S::PreferGpu, false, true},
        {S::PreferGpu, true, true},   {S::FollowData, false, false}, {S::FollowData, true, true},
    };
    for (const Case& c : cases)
    {
        SCOPED_TRACE(testing::Message() << int(c.strategy) << (c.gpuCopy ? " with" : " without") << " GPU copy");
        EXPECT_EQ(internal::offeredToGpu(c.strategy, c.gpuCopy), c.offered);
    }
    EXPECT_EQ(internal::combineStrategies({S::FollowData, S::PreferGpu}), S::PreferGpu);
    EXPECT_EQ(internal::combineStrategies({}), S::FollowData);
}
