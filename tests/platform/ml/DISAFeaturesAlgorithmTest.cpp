/*
 * Runs the feature algorithm on small synthetic images and checks properties of its descriptors
 * instead of stored values: zero mean and unit variance per channel, no change under a linear
 * intensity map, and movement along with the image content. Images are built from plain vectors,
 * put into a set and passed through the algorithm, which yields a new set or nothing. Output
 * values are interleaved, so channel c of voxel i is at i * channels + c. Inputs the algorithm
 * cannot use must give no output and one logged error.
 */
#include "platform/ml/DISAFeaturesAlgorithm.h"

#include "platform/core/ScopedLogCapture.h"
#include "platform/image/SharedImageSet.h"
#include "platform/image/TypedImage.h"
#include "tests/platform/algorithms/SampledTestImages.h"

#include <gtest/gtest.h>

#include <cmath>
#include <random>

namespace Revududu
{
namespace
{
constexpr int channels = DISAFeaturesAlgorithm::channelCount;

/// A 36³ grid of 1 mm whose voxels inside the box [lower, lower + 12) hold random integers and
/// are zero elsewhere, so that everything the descriptor sees of them stays inside the grid.
std::vector<float> boxOfNoise(const Eigen::Vector3i& lower)
{
    // The fixed seed restarts the sequence on each call, so boxes at different corners hold the
    // same noise. The shift test depends on this.
    std::mt19937 random(3);
    std::uniform_int_distribution<int> value(0, 50);
    std::vector<float> values(36 * 36 * 36, 0.0f);
    // x runs fastest, then y, then z. For the corner (10, 12, 8) the first value goes to (8 * 36 +
    // 12) * 36 + 10 = 10810. Each corner coordinate must lie in 0 to 24, or the box leaves the
    // grid.
    for (int z = 0; z < 12; ++z)
        for (int y = 0; y < 12; ++y)
            for (int x = 0; x < 12; ++x)
                values[std::size_t(((lower.z() + z) * 36 + lower.y() + y) * 36 + lower.x() + x)] = float(value(random));
    return values;
}

std::shared_ptr<SharedImage> imageOf(const std::vector<float>& values, const Eigen::Vector3i& dims, double spacing = 1.0,
                                     const Eigen::Matrix4d& toWorld = Eigen::Matrix4d::Identity())
{
    ImageDescriptor d(PixelType::Float, dims, 1);
    d.setSpacing(Eigen::Vector3d::Constant(spacing), true);
    auto mem = std::make_shared<TypedImage<float>>(d);
    // The values must not outnumber the voxels, since the copy does not check the size of its
    // target.
    std::copy(values.begin(), values.end(), mem->pointer());
    // The constructor takes the world-to-image matrix, hence the inverse.
    return std::make_shared<SharedImage>(std::move(mem), Eigen::Matrix4d(toWorld.inverse()));
}

// Hands the image set produced by the algorithm to the caller, or null when there is none. On the
// way it checks that the status is Success exactly when there is an output.
std::unique_ptr<SharedImageSet> describe(SharedImageSet& set)
{
    DISAFeaturesAlgorithm features(set);
    features.compute();
    std::unique_ptr<Data> out = features.takeOutput().extractFirst(DataKind::Image);
    EXPECT_EQ(features.status(), out ? Algorithm::Success : Algorithm::Error);
    return std::unique_ptr<SharedImageSet>(dynamic_cast<SharedImageSet*>(out.release()));
}

// The pointer leads into the set's own memory, so it is valid only while the set lives. The first
// image must hold floats, as the cast gives null for another pixel type.
const float* valuesOf(const SharedImageSet& set)
{
    return dynamic_cast<const TypedImage<float>*>(set.get(0)->mem())->pointer();
}

TEST(DISAFeaturesAlgorithm, FourStandardisedChannelsOnTheCropGrid)
{
    // A pose other than the identity and a spacing other than 1 mm show that the output takes over
    // the geometry of the crop.
    const Eigen::Matrix4d pose = Testing::pose({2, 1, 0}, 0.7, {4, 4, -9});
    SharedImageSet crop;
    crop.add(imageOf(boxOfNoise({10, 12, 8}), {36, 36, 36}, 0.8, pose));
    const std::unique_ptr<SharedImageSet> out = describe(crop);
    ASSERT_TRUE(out);
    ASSERT_EQ(out->size(), 1);
    const ImageDescriptor d = out->get(0)->descriptor();
    EXPECT_EQ(d.pixelType, PixelType::Float);
    EXPECT_EQ(d.channels, channels);
    EXPECT_EQ(d.dimensions(), Eigen::Vector3i(36, 36, 36));
    EXPECT_EQ(d.spacing, Eigen::Vector3d::Constant(0.8));
    EXPECT_TRUE(out->get(0)->matrix().isApprox(crop.get(0)->matrix()));
    const std::size_t voxels = 36 * 36 * 36;
    for (int c = 0; c < channels; ++c)
    {
        double sum = 0.0, squares = 0.0;
        for (std::size_t i = 0; i < voxels; ++i)
        {
            const double v = valuesOf(*out)[i * channels + std::size_t(c)];
            sum += v;
            squares += v * v;
        }
        // With the mean at 0, the mean square checked next is the variance over the 46656 voxels.
        EXPECT_NEAR(sum / voxels, 0.0, 1e-5) << c;
        EXPECT_NEAR(squares / voxels, 1.0, 1e-4) << c;
    }
}

TEST(DISAFeaturesAlgorithm, ALinearMapOfTheIntensitiesGivesTheSameDescriptors)
{
    const std::vector<float> values = boxOfNoise({10, 12, 8});
    std::vector<float> mapped(values.size());
    // The range 0 to 50 becomes -200 to -25, so both the scale and the offset have to cancel out.
    for (std::size_t i = 0; i < values.size(); ++i)
        mapped[i] = 3.5f * values[i] - 200.0f;
    SharedImageSet a, b;
    a.add(imageOf(values, {36, 36, 36}));
    b.add(imageOf(mapped, {36, 36, 36}));
    const auto outA = describe(a);
    const auto outB = describe(b);
    ASSERT_TRUE(outA && outB);
    for (std::size_t i = 0; i < values.size() * channels; ++i)
        ASSERT_NEAR(valuesOf(*outA)[i], valuesOf(*outB)[i], 1e-5) << i;
}

TEST(DISAFeaturesAlgorithm, AShiftedImageGivesTheShiftedDescriptor)
{
    const Eigen::Vector3i shift(3, 2, -1);
    SharedImageSet original, shifted;
    original.add(imageOf(boxOfNoise({10, 12, 8}), {36, 36, 36}));
    shifted.add(imageOf(boxOfNoise(Eigen::Vector3i(10, 12, 8) + shift), {36, 36, 36}));
    const auto a = describe(original);
    const auto b = describe(shifted);
    ASSERT_TRUE(a && b);
    auto index = [](const Eigen::Vector3i& v, int c) { return std::size_t(((v.z() * 36 + v.y()) * 36 + v.x()) * channels + c); };
    for (int z = 0; z < 36; ++z)
        for (int y = 0; y < 36; ++y)
            for (int x = 0; x < 36; ++x)
            {
                // The voxel at the box corner (13, 14, 7) of the shifted image corresponds to (10,
                // 12, 8) in the first one.
                const Eigen::Vector3i at(x, y, z), before = at - shift;
                // Some voxels have no counterpart: x = 2, for example, would come from x = -1.
                if ((before.array() < 0).any() || (before.array() >= 36).any())
                    continue;
                for (int c = 0; c < channels; ++c)
                    ASSERT_NEAR(valuesOf(*b)[index(at, c)], valuesOf(*a)[index(before, c)], 1e-5) << at.transpose() << " " << c;
            }
}

TEST(DISAFeaturesAlgorithm, FlatAndConstantImagesGiveFiniteDescriptors)
{
    SharedImageSet flat, constant;
    std::vector<float> slice(30 * 20);
    // A repeatable pattern of integers from 0 to 100, starting 0, 41, 82, 22.
    for (std::size_t i = 0; i < slice.size(); ++i)
        slice[i] = float((i * 7919) % 101);
    flat.add(imageOf(slice, {30, 20, 1}));
    constant.add(imageOf(std::vector<float>(8 * 8 * 8, 1234.5f), {8, 8, 8}));
    const auto flatOut = describe(flat);
    const auto constantOut = describe(constant);
    ASSERT_TRUE(flatOut && constantOut);
    for (std::size_t i = 0; i < slice.size() * channels; ++i)
        ASSERT_TRUE(std::isfinite(valuesOf(*flatOut)[i]));
    // A constant image has no variance to divide by, and the result must be exactly zero rather
    // than NaN.
    for (std::size_t i = 0; i < 8 * 8 * 8 * channels; ++i)
        ASSERT_EQ(valuesOf(*constantOut)[i], 0.0f);
}

TEST(DISAFeaturesAlgorithm, InputsWithoutUsableVoxelsGiveStatusOne)
{
    SharedImageSet empty, withoutMemory, notFinite, noVoxels;
    // This set does hold an image, but the image has no pixel memory.
    withoutMemory.add(std::make_shared<SharedImage>(std::shared_ptr<MemImage>()));
    std::vector<float> values(4 * 4 * 4, 1.0f);
    // One NaN among 64 values is enough for the image to be refused.
    values[5] = NAN;
    notFinite.add(imageOf(values, {4, 4, 4}));
    noVoxels.add(imageOf({}, {0, 4, 4}));
    for (SharedImageSet* set : {&empty, &withoutMemory, &notFinite, &noVoxels})
    {
        // A new capture for each input keeps the messages of one input out of the count for the
        // next.
        ScopedLogCapture log;
        EXPECT_FALSE(describe(*set));
        EXPECT_EQ(log.messages(Log::Error).size(), 1u);
    }
}
}    // namespace
}    // namespace Revududu
