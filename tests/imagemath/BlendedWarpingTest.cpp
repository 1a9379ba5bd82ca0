// The arithmetic of the blended warp on small fixtures: weights from distances, the weight sum,
// the background weight, the normalised weights and the background displacement. Steps run
// through the library's functions (on the GPU where it takes them, else on the CPU) wherever
// both devices give the asserted numbers; the CPU's own sampling rules are checked on the
// typed CPU path.
#include "imagemath/BlendedWarping.h"

#include "tests/imagemath/GpuComparison.h"
#include "tests/imagemath/TestImages.h"
#include "platform/core/ScopedLogCapture.h"
#include "platform/image/TypedImage.h"
#include "tests/imagemath/BlendedWarpingFixtures.h"

#include <gtest/gtest.h>

#include <cmath>
#include <limits>

using namespace Revududu;
using namespace Revududu::ImageMath;
using Testing::filledImage;
using Testing::backgroundWeight;
using Testing::placeAt;
using Testing::assignByTypedLoop;

namespace
{
// A float image of the dimensions whose element i holds value(i).
template <class F>
std::shared_ptr<SharedImage> floatImage(const Eigen::Vector3i& dims, int channels, F value)
{
    return TestImages::makeImage<float>(ImageDescriptor(PixelType::Float, dims, channels), value);
}

// A one-row image of the values, voxel x at world x0 + x.
std::shared_ptr<SharedImage> placedRow(const std::vector<double>& values, double x0)
{
    auto image = floatImage(Eigen::Vector3i(int(values.size()), 1, 1), 1, [&](std::size_t i) { return values[i]; });
    Eigen::Matrix4d toWorld = Eigen::Matrix4d::Identity();
    toWorld(0, 3) = x0 + 0.5 * double(values.size()) - 0.5;
    image->setMatrixToWorld(toWorld);
    return image;
}

// The weight of each given distance, through the library's in-place step on a float image.
std::vector<float> weightsOf(const std::vector<float>& distances, double margin = 2.0, double power = 3.0)
{
    auto d = floatImage(Eigen::Vector3i(int(distances.size()), 1, 1), 1, [&](std::size_t i) { return distances[i]; });
    turnDistanceIntoWeight(*d, margin, power);
    return TestImages::values<float>(*d);
}
}    // namespace

TEST(BlendedWarpingTest, TheWeightIsConstantInsideTheBandAndFallsOffBeyondIt)
{
    const float inf = std::numeric_limits<float>::infinity();
    const float below = std::nextafter(2.5f, 0.0f);
    const float above = std::nextafter(2.5f, 3.0f);
    const std::vector<float> w = weightsOf({-5.0f, 0.0f, 2.5f, below, above, 4.0f, inf});
    EXPECT_EQ(w[0], 8.0f);
    EXPECT_EQ(w[1], 8.0f);
    EXPECT_EQ(w[2], 8.0f);
    EXPECT_EQ(w[3], 8.0f);
    EXPECT_LT(w[4], 8.0f);
    EXPECT_GT(w[4], 7.999f);
    EXPECT_EQ(w[5], 0.125f);
    EXPECT_EQ(w[6], 0.0f);
    EXPECT_EQ(weightsOf({-3.0f, 1.0f, 7.5f, 1e6f, inf}, 2.0, 0.0), std::vector<float>(5, 1.0f));
    // Another margin and power: 1 / (5 − 1)².
    EXPECT_EQ(weightsOf({5.0f}, 1.0, 2.0), std::vector<float>{0.0625f});
}

TEST(BlendedWarpingTest, ANanDistanceGivesANanWeightOnTheCpu)
{
    auto d = floatImage(Eigen::Vector3i(2, 1, 1), 1, [](std::size_t i) { return i ? std::nan("") : 0.0; });
    assignByTypedLoop<float>(*d, inverseDistanceWeightExpression(*d, 2.0, 3.0));
    EXPECT_EQ(TestImages::values<float>(*d)[0], 8.0f);
    EXPECT_TRUE(std::isnan(TestImages::values<float>(*d)[1]));
}

TEST(BlendedWarpingTest, WeightsAreStoredByTheStoringRuleOfEveryPixelType)
{
    // Power 0 makes every weight 1; the image's shift s then stores u = 1 + s.
    struct Case
    {
        PixelType type;
        double shift;
        double stored;
    };
    const Case cases[] = {
        {PixelType::UnsignedByte, -0.5, 1},   {PixelType::UnsignedByte, 1.5, 3},
        {PixelType::UnsignedByte, -1.5, 255}, {PixelType::Byte, -1.5, -1},
        {PixelType::Byte, 127, -128},          {PixelType::Short, -3.5, -3},
        {PixelType::UnsignedShort, 65535, 0},  {PixelType::Int, 3e9 - 1, 2147483647},
        {PixelType::Int, -1.5, -1},            {PixelType::UnsignedInt, -4, 0},
        {PixelType::UnsignedInt, 1.5, 3},      {PixelType::Float, 0.25, 1.25},
        {PixelType::HalfFloat, 0.25, 1.25},    {PixelType::Double, 1e-3, 1.001},
    };
    for (const Case& c : cases)
    {
        SCOPED_TRACE(testing::Message() << int(c.type) << " shift " << c.shift);
        ImageDescriptor d(c.type, Eigen::Vector3i(2, 2, 1), 1);
        d.shift = c.shift;
        auto image = filledImage(d, 0.0);
        turnDistanceIntoWeight(*image, 2.0, 0.0);
        EXPECT_EQ(TestImages::storedValues(*image), std::vector<double>(4, c.stored));
    }
}

TEST(BlendedWarpingTest, AScaledImageIsReadAndWrittenThroughItsScale)
{
    ImageDescriptor d(PixelType::Float, Eigen::Vector3i(2, 1, 1), 1);
    d.scale = 2.0;
    auto image = TestImages::makeImage<float>(d, [](std::size_t i) { return i ? 8.0 : 0.0; });
    turnDistanceIntoWeight(*image);
    // Stored 8 reads as 4 (weight 0.125, stored 0.25); stored 0 reads as 0 (weight 8, stored 16).
    EXPECT_EQ(TestImages::values<float>(*image), (std::vector<float>{16.0f, 0.25f}));
}

TEST(BlendedWarpingTest, EightAndNineSlicesGiveTheSameWeights)
{
    const auto distance = [](std::size_t i) { return double(i % 37) * 0.25 - 2.0; };
    auto eight = floatImage(Eigen::Vector3i(5, 4, 8), 1, distance);
    auto nine = floatImage(Eigen::Vector3i(5, 4, 9), 1, distance);
    turnDistanceIntoWeight(*eight);
    turnDistanceIntoWeight(*nine);
    const std::vector<float> all = TestImages::values<float>(*nine);
    EXPECT_EQ(TestImages::values<float>(*eight), std::vector<float>(all.begin(), all.begin() + 5 * 4 * 8));
}

TEST(BlendedWarpingTest, OnTheCpuTheSumReadsTheNearestWeightVoxelAndZeroOutsideItsGrid)
{
    // Weight voxel k (at world k) holds 10·(k + 1); sum voxel x lies at world 0.5·x − 0.5.
    auto weight = placedRow({10, 20, 30, 40, 50}, 0.0);
    ImageDescriptor layout(PixelType::Float, Eigen::Vector3i(12, 1, 1), 1);
    layout.spacing[0] = 0.5;
    auto sum = TestImages::makeImage<float>(layout, [](std::size_t) { return 1.0; });
    Eigen::Matrix4d toWorld = Eigen::Matrix4d::Identity();
    toWorld(0, 3) = -0.5 + 0.5 * (0.5 * 12 - 0.5);
    sum->setMatrixToWorld(toWorld);
    assignByTypedLoop<float>(*sum, weightSumIncrement(*sum, *weight));
    // Mapped positions −0.5, 0, 0.5, …, 5: −0.5 and beyond 4.5 add 0, 2.5 reads voxel 3.
    EXPECT_EQ(TestImages::values<float>(*sum),
              (std::vector<float>{1, 11, 21, 21, 31, 31, 41, 41, 51, 51, 1, 1}));
}

TEST(BlendedWarpingTest, TheSumStartsAtZeroAndAccumulatesInAnyOrder)
{
    const Eigen::Vector3i dims(7, 6, 9);
    auto first = floatImage(Eigen::Vector3i(4, 3, 5), 1, [](std::size_t i) { return 0.5 + double(i % 7); });
    auto second = floatImage(Eigen::Vector3i(5, 5, 3), 1, [](std::size_t i) { return 0.25 * double(i % 11); });
    placeAt(*first, Eigen::Vector3i(1, 2, 3), dims);
    placeAt(*second, Eigen::Vector3i(3, -2, 5), dims);

    auto forward = floatImage(dims, 1, [](std::size_t i) { return double(i); });
    clearWeightSum(*forward);
    EXPECT_EQ(TestImages::values<float>(*forward), std::vector<float>(std::size_t(dims.prod()), 0.0f));
    auto backward = filledImage(forward->descriptorWorld(), 3.0);
    clearWeightSum(*backward);
    addWeight(*forward, *first);
    addWeight(*forward, *second);
    addWeight(*backward, *second);
    addWeight(*backward, *first);
    EXPECT_EQ(TestImages::values<float>(*forward), TestImages::values<float>(*backward));

    // Voxel (1, 2, 3) of the sum is voxel 0 of the first weight alone; (0, 0, 0) is far from both.
    const std::vector<float> sum = TestImages::values<float>(*forward);
    EXPECT_NEAR(sum[std::size_t((3 * 6 + 2) * 7 + 1)], 0.5, 1e-6);    // the GPU's filtering, exact to float
    EXPECT_EQ(sum[0], 0.0f);
}

TEST(BlendedWarpingTest, TheSumIsOfferedToTheGpuWhereverBothImagesAllowIt)
{
    struct Case
    {
        PixelType sum;
        PixelType weight;
        DeviceStrategy expected;
    };
    const Case cases[] = {
        {PixelType::Float, PixelType::Float, DeviceStrategy::PreferGpu},
        {PixelType::UnsignedShort, PixelType::HalfFloat, DeviceStrategy::PreferGpu},
        {PixelType::Int, PixelType::Float, DeviceStrategy::CpuOnly},
        {PixelType::Float, PixelType::Double, DeviceStrategy::CpuOnly},
        {PixelType::UnsignedInt, PixelType::Float, DeviceStrategy::CpuOnly},
    };
    for (const Case& c : cases)
    {
        auto sum = filledImage(ImageDescriptor(c.sum, Eigen::Vector3i(3, 3, 3), 1), 0.0);
        auto weight = filledImage(ImageDescriptor(c.weight, Eigen::Vector3i(2, 2, 2), 1), 0.0);
        const WeightSumIncrement tree = weightSumIncrement(*sum, *weight);
        EXPECT_EQ(tree.deviceStrategy(), c.expected) << int(c.sum) << " " << int(c.weight);
        EXPECT_EQ(tree.imgDesc().pixelType, c.sum);
        EXPECT_EQ(tree.convertToMemImgExpr<float>().deviceStrategy(), DeviceStrategy::CpuOnly);
    }
}

TEST(BlendedWarpingTest, TheBackgroundWeightIsAddedByTheStoringRule)
{
    struct Case
    {
        double offset;
        int stored;
    };
    for (const Case c : {Case{0.4, 10}, Case{0.5, 11}, Case{-0.5, 10}})
    {
        auto sum = TestImages::makeImage<int>(ImageDescriptor(PixelType::Int, Eigen::Vector3i(2, 2, 9), 1),
                                              [](std::size_t) { return 10; });
        addBackgroundWeight(*sum, c.offset);
        EXPECT_EQ(TestImages::values<int>(*sum), std::vector<int>(36, c.stored)) << c.offset;
    }
    auto sum = TestImages::makeImage<double>(ImageDescriptor(PixelType::Double, Eigen::Vector3i(3, 1, 1), 1),
                                             [](std::size_t i) { return double(i); });
    addBackgroundWeight(*sum, backgroundWeight);
    EXPECT_EQ(TestImages::values<double>(*sum), (std::vector<double>{0.000125, 1.000125, 2.000125}));
}

TEST(BlendedWarpingTest, ImagesOfAnotherElementTypeThanTheTargetsAreRefused)
{
    // A double sum is evaluated on the CPU in double, where a float weight has no elements.
    auto sum = TestImages::makeImage<double>(ImageDescriptor(PixelType::Double, Eigen::Vector3i(3, 3, 3), 1),
                                             [](std::size_t) { return 3.0; });
    auto weight = floatImage(Eigen::Vector3i(2, 2, 2), 1, [](std::size_t) { return 1.0; });
    const auto revision = sum->memRevision();
    ScopedLogCapture log;
    addWeight(*sum, *weight);
    EXPECT_EQ(TestImages::values<double>(*sum), std::vector<double>(27, 3.0));
    EXPECT_EQ(sum->memRevision(), revision);
    ASSERT_EQ(log.messages(Log::Warning).size(), 1u);
    EXPECT_EQ(log.messages()[0].category, "ImageMath");
}
