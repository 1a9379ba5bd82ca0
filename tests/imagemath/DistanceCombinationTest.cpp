// Merging signed distance images by least magnitude, d's value on a tie: the worked values of
// the combination, repeated merges as for several meshes, the engine's store rule for integer
// images, the refusals, and the loop and GPU forms against a plain reference. The suite's
// second run (RIVIZED_GL=0) evaluates the same cases on the CPU loop.
#include "tests/imagemath/GpuComparison.h"
#include "tests/imagemath/TestImages.h"
#include "imagemath/DistanceCombination.h"
#include "platform/core/ScopedLogCapture.h"
#include "platform/image/TypedImage.h"

#include <gtest/gtest.h>

#include <cmath>
#include <limits>
#include <vector>

using namespace Revududu;
using namespace Revududu::ImageMath;
using Testing::glAvailable;

namespace
{
const float floatNaN = std::numeric_limits<float>::quiet_NaN();

std::shared_ptr<SharedImage> floats(const Eigen::Vector3i& dims, const std::vector<float>& values)
{
    return TestImages::makeImage<float>(ImageDescriptor(PixelType::Float, dims, 1),
                                        [&](std::size_t i) { return values[i % values.size()]; });
}

std::shared_ptr<SharedImage> floatRow(const std::vector<float>& values)
{
    return floats(Eigen::Vector3i(int(values.size()), 1, 1), values);
}

// Same value and, for zeros, the same sign; NaN matches NaN.
void expectSameFloat(float actual, float expected)
{
    if (std::isnan(expected))
        EXPECT_TRUE(std::isnan(actual)) << actual;
    else
    {
        EXPECT_EQ(actual, expected);
        EXPECT_EQ(std::signbit(actual), std::signbit(expected)) << actual;
    }
}

// The combination as the Part states it, voxel by voxel.
float leastMagnitude(float r, float d)
{
    const float a = r < 0 ? -r : r, b = d < 0 ? -d : d;
    return a < b ? r : d;
}
}    // namespace

TEST(DistanceCombinationTest, KeepsTheValueOfSmallerMagnitudeAndTheNewOneOnATie)
{
    struct Case
    {
        const char* what;
        float r, d, expected;
    };
    const Case cases[] = {
        {"outside nearer", -3, 2, 2},
        {"inside farther", 2, -3, 2},
        {"tie, inside before", -2, 2, 2},
        {"tie, outside before", 2, -2, -2},
        {"-0 then +0", -0.0f, 0.0f, 0.0f},
        {"+0 then -0", 0.0f, -0.0f, -0.0f},
        {"NaN before", floatNaN, 5, 5},
        {"NaN after", 5, floatNaN, floatNaN},
        {"strictly smaller", 1.5f, -1.75f, 1.5f},
    };
    std::vector<float> r, d;
    for (const Case& c : cases)
    {
        r.push_back(c.r);
        d.push_back(c.d);
    }
    const auto merged = floatRow(r);
    const auto distance = floatRow(d);
    combineDistances(*merged, *distance);
    const std::vector<float> result = TestImages::values<float>(*merged);
    for (std::size_t i = 0; i < std::size(cases); ++i)
    {
        SCOPED_TRACE(cases[i].what);
        expectSameFloat(result[i], cases[i].expected);
    }
    // d is only read.
    EXPECT_EQ(TestImages::values<float>(*distance)[0], 2.0f);
}

TEST(DistanceCombinationTest, MergingSeveralImagesLeavesTheLeastMagnitudeLaterOnesWinningTies)
{
    // Two voxels, three meshes: (4, −1, 3) and (−2, 2, −2).
    const auto merged = floatRow({4, -2});
    combineDistances(*merged, *floatRow({-1, 2}));
    combineDistances(*merged, *floatRow({3, -2}));
    EXPECT_EQ(TestImages::values<float>(*merged), (std::vector<float>{-1, -2}));
}

TEST(DistanceCombinationTest, IntegerImagesReadAndStoreThroughTheirMapping)
{
    // R = −7 (identity mapping), d stores −5 at scale 2, so reads −2.5: R takes −2.5, stored
    // rounded half away from zero.
    const auto merged = TestImages::makeImageOfType(PixelType::Byte, Eigen::Vector3i(1, 1, 1), 1,
                                                    [](std::size_t) { return -7; });
    ImageDescriptor scaled(PixelType::Byte, Eigen::Vector3i(1, 1, 1), 1);
    scaled.scale = 2.0;
    const auto distance = TestImages::makeImageOfType(scaled, [](std::size_t) { return -5; });
    combineDistances(*merged, *distance);
    EXPECT_EQ(TestImages::storedValues(*merged), std::vector<double>{-3});
}

TEST(DistanceCombinationTest, TheStrategyIsTheLeastOfTheImagesAndFloatImagesMayGoToTheGpu)
{
    const Eigen::Vector3i dims(2, 2, 2);
    struct Case
    {
        const char* what;
        PixelType type;
        int channels;
        DeviceStrategy expected;
    };
    const Case cases[] = {
        {"float", PixelType::Float, 1, DeviceStrategy::FollowData},
        {"double", PixelType::Double, 1, DeviceStrategy::CpuOnly},
        {"int32", PixelType::Int, 1, DeviceStrategy::CpuOnly},
        {"five channels", PixelType::Float, 5, DeviceStrategy::CpuOnly},
    };
    const auto merged = floats(dims, {1});
    for (const Case& c : cases)
    {
        SCOPED_TRACE(c.what);
        const auto distance = Testing::filledImage(ImageDescriptor(c.type, dims, c.channels), 1.0);
        EXPECT_EQ(distanceCombinationExpression(*merged, *distance).deviceStrategy(), c.expected);
    }
    const auto distance = floats(dims, {1});
    const auto expression = distanceCombinationExpression(*merged, *distance);
    EXPECT_EQ(expression.imgDesc().pixelType, PixelType::Float);
    EXPECT_EQ(expression.test().imgDesc().pixelType, PixelType::UnsignedByte);
    const std::string text = expression.evalString(true);
    EXPECT_NE(text.find("lessThan((abs("), std::string::npos) << text;
}

TEST(DistanceCombinationTest, ImagesOfAnotherElementTypeOrGridAreRefusedWithNothingWritten)
{
    const auto distanceOfType = Testing::filledImage(ImageDescriptor(PixelType::Double, Eigen::Vector3i(3, 2, 1)), 1.0);
    const auto distanceOfGrid = floats(Eigen::Vector3i(2, 3, 1), {1});
    for (const auto& distance : {distanceOfType, distanceOfGrid})
    {
        const auto merged = floats(Eigen::Vector3i(3, 2, 1), {5});
        ScopedLogCapture log;
        combineDistances(*merged, *distance);
        EXPECT_EQ(TestImages::values<float>(*merged), std::vector<float>(6, 5.0f));
        ASSERT_EQ(log.messages(Log::Warning).size(), 1u);
        EXPECT_EQ(log.messages(Log::Warning)[0].category, "ImageMath");
    }
}

TEST(DistanceCombinationTest, SerialParallelAndGpuFormsAgreeWithTheVoxelRule)
{
    for (int depth : {8, 9})
    {
        SCOPED_TRACE(depth);
        const ImageDescriptor d(PixelType::Float, Eigen::Vector3i(11, 7, depth), 1);
        const auto r = Testing::randomImage(d, -20, 20, 7, false);
        const auto dist = Testing::randomImage(d, -20, 20, 8, false);
        std::vector<float> expected = TestImages::values<float>(*r);
        const std::vector<float> newValues = TestImages::values<float>(*dist);
        for (std::size_t i = 0; i < expected.size(); ++i)
            expected[i] = leastMagnitude(expected[i], newValues[i]);

        // The library's assignment: images held only in memory are merged by the loop.
        const auto merged = r->clone();
        combineDistances(*merged, *dist);
        EXPECT_EQ(TestImages::values<float>(*merged), expected);

        // The GPU evaluator alone takes it exactly when OpenGL is on.
        const auto onGpu = r->clone();
        EXPECT_EQ(Testing::assignOnGpu(*onGpu, distanceCombinationExpression(*onGpu, *dist)), glAvailable());
        if (glAvailable())
        {
            EXPECT_EQ(TestImages::values<float>(*onGpu), expected);
        }
    }
}
