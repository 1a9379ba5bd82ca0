// The crop weight turns a distance image into its weight in place: 1 up to the margin, then
// exp(−d / decay), with the jump at the margin. Exact on the CPU path, which weights images held
// in memory; the GPU path (llvmpipe, single precision), which weights images with a GPU copy,
// agrees within the error of a single-precision exp on float images and exactly on 8-bit ones.
#include "tests/imagemath/DataPlacement.h"
#include "tests/imagemath/GpuComparison.h"
#include "tests/imagemath/RefinementExpectations.h"
#include "tests/imagemath/TestImages.h"
#include "imagemath/DeviceStrategyWrapperTpl.h"
#include "imagemath/CropWeight.h"
#include "platform/image/TypedImage.h"
#include "tests/support/SpecialValues.h"

#include <gtest/gtest.h>

#include <cmath>
#include <limits>
#include <vector>

using namespace Revududu;
using namespace Revududu::ImageMath;
using Testing::glAvailable;
using Revududu::Testing::notANumber;

namespace
{
// The weight the crop weight stores as the CPU path computes it.
double weight(double d, double margin, double decay)
{
    return d - margin > 0.0 ? std::exp(-1.0 / decay * d) : 1.0;
}

// The CPU path alone, whatever OpenGL is available.
void assignCropWeightOnCpu(SharedImage& distance, double margin, double decay)
{
    Array<SharedImage>{distance} =
        internal::DeviceStrategyWrapperTpl(cropWeightExpression(distance, margin, decay), DeviceStrategy::CpuOnly);
}
}    // namespace

TEST(CropWeightTest, WeightIsOneUpToTheMarginAndJumpsBeyondIt)
{
    struct Case
    {
        double d, margin, decay, expected;
    };
    const float justBeyond = 2.0001f;
    const std::vector<Case> cases = {
        {-5.0, 2.0, 2.0, 1.0},
        {0.0, 2.0, 2.0, 1.0},
        {2.0, 2.0, 2.0, 1.0},
        {justBeyond, 2.0, 2.0, std::exp(-0.5 * double(justBeyond))},    // about exp(−1.00005), not about 1
        {10.0, 2.0, 2.0, std::exp(-5.0)},
        {notANumber, 2.0, 2.0, 1.0},
        {3.0, 3.0, 4.0, 1.0},
        {3.5, 3.0, 4.0, std::exp(-0.875)},
    };
    for (const Case& c : cases)
    {
        SCOPED_TRACE(testing::Message() << "d " << c.d << ", margin " << c.margin << ", decay " << c.decay);
        Testing::forEachPlacement([&](const Testing::DataPlacement& placement) {
            const auto image = placement.place(TestImages::storedRow(PixelType::Float, {c.d}));
            assignCropWeight(*image, c.margin, c.decay);
            const float stored = TestImages::elements<float>(*image)[0];
            EXPECT_EQ(image->memRevision(), 1u);
            // An image held in memory is weighted on the CPU, which stores the nearest float; one
            // with a GPU copy on the GPU, in single precision.
            const bool onGpu = placement.followedToGpu();
            EXPECT_EQ(Testing::gpuCopyHoldsTheMemoryCopy(*image), onGpu);
            const double exponent = c.d - c.margin > 0.0 ? c.d / c.decay : 0.0;
            Testing::expectFloatNear(stored, float(c.expected), onGpu ? Testing::singlePrecisionExpError(exponent) : 0);
        });
    }
}

TEST(CropWeightTest, ConditionOfEveryChannelIsChannelZeroBeforeTheVoxelIsWritten)
{
    // Channel 0 beyond the margin: both channels decay, channel 1 by its own distance.
    // Channel 0 inside it: both are 1, however far channel 1 lies.
    ImageDescriptor d(PixelType::Float, Eigen::Vector3i(2, 1, 1), 2);
    Testing::forEachPlacement([&](const Testing::DataPlacement& placement) {
        const auto image = placement.place(
            TestImages::makeImage<float>(d, [](std::size_t i) { return std::vector{5.0, 3.0, 1.0, 9.0}[i]; }));
        assignCropWeight(*image, 2.0, 2.0);
        const bool onGpu = placement.followedToGpu();
        EXPECT_EQ(Testing::gpuCopyHoldsTheMemoryCopy(*image), onGpu);
        const std::vector<float> expected = {float(std::exp(-2.5)), float(std::exp(-1.5)), 1.0f, 1.0f};
        for (std::size_t i = 0; i < expected.size(); ++i)
            Testing::expectFloatNear(TestImages::elements<float>(*image)[i], expected[i],
                                     onGpu ? Testing::singlePrecisionExpError(2.5) : 0);
    });
}

TEST(CropWeightTest, SerialAndParallelSlicesGiveTheSameWeights)
{
    // 8 slices run on the calling thread, 9 in the OpenMP loop; the first 8 slices agree.
    Testing::forEachPixelType<float, double>([]<class T>(PixelType type) {
        auto value = [](std::size_t i) { return -4.0 + double(i % 97) * 0.173; };
        const auto eight = TestImages::makeImageOfType(type, Eigen::Vector3i(7, 5, 8), 1, value);
        const auto nine = TestImages::makeImageOfType(type, Eigen::Vector3i(7, 5, 9), 1, value);
        assignCropWeightOnCpu(*eight, 2.0, 2.0);
        assignCropWeightOnCpu(*nine, 2.0, 2.0);
        const std::vector<T> first = TestImages::values<T>(*eight);
        const std::vector<T> second = TestImages::values<T>(*nine);
        ASSERT_EQ(std::vector<T>(second.begin(), second.begin() + std::ptrdiff_t(first.size())), first);
        EXPECT_EQ(first[0], T(1));
        EXPECT_EQ(first[40], T(weight(double(T(value(40))), 2.0, 2.0)));    // beyond the margin
    });
}

TEST(CropWeightTest, StoresFollowTheElementTypeAndTheIntensityMapping)
{
    // 8- and 16-bit images without a mapping get 0 or 1: weights beyond the margin lie below
    // exp(−1) and round to 0.
    for (PixelType type : {PixelType::UnsignedByte, PixelType::Short})
    {
        SCOPED_TRACE(int(type));
        const std::vector<double> d = type == PixelType::Short ? std::vector<double>{-7, 0, 1, 2, 3, 4, 40}
                                                               : std::vector<double>{0, 1, 2, 3, 4, 40, 200};
        const auto image = TestImages::storedRow(type, d);
        assignCropWeight(*image, 2.0, 2.0);
        std::vector<double> expected;
        for (double v : d)
            expected.push_back(v <= 2.0 ? 1.0 : 0.0);
        EXPECT_EQ(TestImages::storedValues(*image), expected);
    }

    // Shift 1 and scale 2: stored s stands for s/2 − 1, and w is stored as (w + 1)·2.
    Testing::forEachPlacement([](const Testing::DataPlacement& placement) {
        const auto mapped = placement.place(TestImages::storedRow(PixelType::Float, {-2.0, 4.0, 6.0, 10.0}, 1.0, 2.0));
        assignCropWeight(*mapped, 2.0, 2.0);
        const bool onGpu = placement.followedToGpu();
        EXPECT_EQ(Testing::gpuCopyHoldsTheMemoryCopy(*mapped), onGpu);
        const std::vector<double> distances = {-2.0, 1.0, 2.0, 4.0};
        for (std::size_t i = 0; i < distances.size(); ++i)
            Testing::expectFloatNear(TestImages::elements<float>(*mapped)[i],
                                     float((weight(distances[i], 2.0, 2.0) + 1.0) * 2.0),
                                     onGpu ? Testing::singlePrecisionExpError(2.0) : 0);
    });
}

TEST(CropWeightTest, ImagesTheGpuCannotHoldGetStrategyCpuOnlyAndCorrectWeights)
{
    struct Case
    {
        PixelType type;
        int channels;
        std::vector<double> d;
    };
    const std::vector<Case> cases = {
        {PixelType::Int, 1, {-3, 0, 2, 3, 10}},
        {PixelType::UnsignedInt, 1, {0, 2, 3, 10}},
        {PixelType::Double, 1, {-3, 0, 2, 2.5, 10}},
        // Voxel 0 lies beyond the margin in channel 0, so every channel decays by its own
        // distance (−1 gives exp(0.5)); voxel 1 does not, so every channel is 1.
        {PixelType::Float, 5, {10, 3, 0, -1, 4, 1, 30, 30, 30, 30}},
    };
    for (const Case& c : cases)
    {
        SCOPED_TRACE(testing::Message() << int(c.type) << ", " << c.channels << " channels");
        const int voxels = int(c.d.size()) / c.channels;
        const auto image = TestImages::makeImageOfType(c.type, Eigen::Vector3i(voxels, 1, 1), c.channels,
                                                       [&](std::size_t i) { return c.d[i]; });
        EXPECT_EQ(cropWeightExpression(*image, 2.0, 2.0).deviceStrategy(), DeviceStrategy::CpuOnly);
        assignCropWeight(*image, 2.0, 2.0);
        const std::vector<double> stored = TestImages::storedValues(*image);
        for (std::size_t i = 0; i < c.d.size(); ++i)
        {
            const double condition = c.d[i / std::size_t(c.channels) * std::size_t(c.channels)];
            const double w = condition > 2.0 ? std::exp(-0.5 * c.d[i]) : 1.0;
            const double expected = c.type == PixelType::Double  ? w
                                    : c.type == PixelType::Float ? double(float(w))
                                                                 : std::round(w);
            EXPECT_EQ(stored[i], expected) << i;
        }
    }
    const auto floats = TestImages::storedRow(PixelType::Float, {1.0});
    EXPECT_EQ(cropWeightExpression(*floats, 2.0, 2.0).deviceStrategy(), DeviceStrategy::FollowData);
}

TEST(CropWeightTest, AnImageOfAPixelTypeWithoutCpuFormIsLeftUnchangedAndUnmarked)
{
    const auto mem = std::make_shared<Testing::UnlistedImage>(4);
    SharedImage image(mem);
    assignCropWeight(image, 2.0, 2.0);
    EXPECT_EQ(image.memRevision(), 0u);
    EXPECT_TRUE(mem->unchanged());
}

TEST(CropWeightTest, GpuAgreesWithTheCpuOnRandomDistances)
{
    // Float distances in [−20, 40] on 32³; none within 1e-4 of the margin.
    const auto distances = Testing::randomDistances(PixelType::Float, Eigen::Vector3i::Constant(32), 0.0, 1.0, 7, {2.0},
                                                    [](double d) { return weight(d, 2.0, 2.0); });
    const auto gpu = distances->clone();
    const auto cpu = distances->clone();
    EXPECT_EQ(Testing::assignOnGpu(*gpu, cropWeightExpression(*gpu, 2.0, 2.0)), glAvailable());
    assignCropWeightOnCpu(*cpu, 2.0, 2.0);
    // The library call follows the data: an image held in memory is weighted on the CPU, one
    // with a GPU copy on the GPU.
    const auto built = distances->clone();
    assignCropWeight(*built, 2.0, 2.0);
    EXPECT_EQ(TestImages::values<float>(*built), TestImages::values<float>(*cpu));
    const auto builtWithGpuCopy = distances->clone();
    builtWithGpuCopy->gl();
    assignCropWeight(*builtWithGpuCopy, 2.0, 2.0);
    EXPECT_EQ(TestImages::values<float>(*builtWithGpuCopy), TestImages::values<float>(glAvailable() ? *gpu : *cpu));
    const float* d = TestImages::elements<float>(*distances);
    if (glAvailable())
        Testing::expectFloatImagesNear(*gpu, *cpu, [&](std::size_t i) {
            return Testing::singlePrecisionExpError(d[i] > 2.0f ? 0.5 * d[i] : 0.0);
        });

    // 8-bit: stored s stands for s/4 − 20, so that [0, 240] covers [−20, 40] in quarters; the
    // weight is stored as (w + 20)·4, rounded. No distance lies within 1e-4 of a rounding boundary.
    const auto bytes = Testing::randomDistances(PixelType::UnsignedByte, Eigen::Vector3i::Constant(32), 20.0, 4.0, 8, {2.0},
                                                [](double d) { return weight(d, 2.0, 2.0); });
    const auto gpuBytes = bytes->clone();
    const auto cpuBytes = bytes->clone();
    EXPECT_EQ(Testing::assignOnGpu(*gpuBytes, cropWeightExpression(*gpuBytes, 2.0, 2.0)), glAvailable());
    assignCropWeightOnCpu(*cpuBytes, 2.0, 2.0);
    if (glAvailable())
    {
        EXPECT_EQ(TestImages::storedValues(*gpuBytes), TestImages::storedValues(*cpuBytes));
    }
}

TEST(CropWeightTest, TreeHoldsTheConstantsAndReadsAsTheOperationTexts)
{
    const auto image = TestImages::storedRow(PixelType::Float, {1.0});
    const auto tree = cropWeightExpression(*image, 1.5, 3.0);
    const auto& product = tree.argument();
    const auto& selection = product.right();
    const auto& difference = selection.test().left();
    EXPECT_EQ(product.left().value(), -1.0 / 3.0);
    EXPECT_EQ(difference.right().value(), 1.5);
    EXPECT_EQ(selection.test().right().value(), 0.0);
    EXPECT_EQ(selection.whenFalse().value(), 0.0);
    EXPECT_EQ(selection.test().imgDesc().pixelType, PixelType::UnsignedByte);
    EXPECT_EQ(difference.imgDesc().pixelType, PixelType::Float);
    EXPECT_EQ(product.imgDesc().pixelType, PixelType::Double);

    const std::string text = tree.evalString(true);
    const std::string d = difference.left().evalString(false);
    const std::string s = selection.evalString(false);
    EXPECT_EQ(text, "exp((" + product.left().glslName() + ")*(" + s + "))");
    const std::string comparison = "greaterThan(((" + d + ")-(" + difference.right().glslName() + ")), (" +
                                   selection.test().right().glslName() + "))";
    EXPECT_NE(s.find(comparison), std::string::npos) << s;
    EXPECT_NE(d.find("texture("), std::string::npos) << d;
}
