/*
 * Checks the centre of mass and the mass of images, either weighted by intensity or counting
 * voxels above a threshold. The underlying code forms four sums over the voxels, three for
 * weighted world position and one for weight; the centre is the first three divided by the fourth,
 * and the mass is the fourth times the voxel volume. Expected values come from small images worked
 * out by hand or from a plain loop over the stored pixels. CPU runs happen on a thread of their
 * own, so that neither an OpenGL context nor a changed thread count leaks between them and the
 * test thread.
 */
#include "imageutils/CenterOfMass.h"
#include "imageutils/CenterOfMassSums.h"
#include "platform/image/SharedImage.h"
#include "tests/imagemath/TestImages.h"
#include "tests/support/SpecialValues.h"

#include <gtest/gtest.h>
#include <omp.h>

#include <Eigen/Geometry>

#include <cmath>
#include <functional>
#include <limits>
#include <thread>

using namespace Revududu;
using namespace Revududu::RivizedPluginUtils;
using Revududu::Testing::notANumber;

namespace
{
// An image of the layout `d` whose channel 0 holds value(x, y, z) and whose other channels
// hold 100, placed by `toWorld`.
std::shared_ptr<SharedImage> imageOf(const ImageDescriptor& d, const std::function<double(int, int, int)>& value,
                                     const Eigen::Matrix4d& toWorld = Eigen::Matrix4d::Identity())
{
    // The memory form is chosen at run time from the pixel type, and the visitor supplies the
    // matching element type for the cast.
    std::shared_ptr<MemImage> mem = MemImage::create(d);
    visitPixelType(d.pixelType, [&]<class T>() {
        T* e = static_cast<TypedImage<T>&>(*mem).pointer();
        // Runs over elements, not voxels: channels are interleaved and x is the fastest axis. The
        // loops must keep this order for value(x, y, z) to land on its voxel.
        std::size_t i = 0;
        for (int z = 0; z < d.slices; ++z)
            for (int y = 0; y < d.height; ++y)
                for (int x = 0; x < d.width; ++x)
                    for (int c = 0; c < d.channels; ++c, ++i)
                        e[i] = static_cast<T>(c == 0 ? value(x, y, z) : 100.0);
        return true;
    });
    // The constructor takes the matrix from world to image, hence the inverse.
    return std::make_shared<SharedImage>(mem, toWorld.inverse());
}

ImageDescriptor layout(PixelType type, const Eigen::Vector3i& dims, double spacing = 1.0, int channels = 1)
{
    ImageDescriptor d(type, dims, channels);
    d.spacing = Eigen::Vector3d::Constant(spacing);
    return d;
}

// Ones in the 10³ block from voxel (4, 5, 6) of a 20³ image, zeros elsewhere.
std::shared_ptr<SharedImage> cubeImage(PixelType type, double spacing = 1.0)
{
    // The block starts at a different voxel on each axis, so exchanged axes would move the centre.
    return imageOf(layout(type, Eigen::Vector3i::Constant(20), spacing), [](int x, int y, int z) {
        return x >= 4 && x < 14 && y >= 5 && y < 15 && z >= 6 && z < 16 ? 1.0 : 0.0;
    });
}

// The centre of that block in the image's centred millimetres: voxel 8.5 − 10 + 0.5 and so on.
Eigen::Vector3d cubeCentre(double spacing)
{
    // The block's middle voxel positions are 8.5, 9.5 and 10.5, which become -1, 0 and 1 after the
    // shift by -10 + 0.5.
    return Eigen::Vector3d(-1.0, 0.0, 1.0) * spacing;
}

// centerOfMass on a thread without OpenGL: the CPU path, with a team of `threads` (all when 0).
std::pair<Eigen::Vector3d, double> onCpu(const SharedImage& image, std::optional<double> threshold, int threads = 0)
{
    // An OpenGL context is current for one thread only, so the new thread has none.
    // omp_set_num_threads likewise acts on the calling thread, and the setting ends with it. The
    // join comes before the return because the thread writes to this local result.
    std::pair<Eigen::Vector3d, double> result;
    std::thread([&] {
        if (threads > 0)
            omp_set_num_threads(threads);
        result = centerOfMass(image, threshold);
    }).join();
    return result;
}

// The sums by hand, in voxel order, and the sums of their absolute terms.
struct HandSums
{
    // Components 0 to 2 sum the weighted world position and component 3 the weight. The absolute
    // sums give a scale for rounding errors that stays large even when positive and negative terms
    // cancel.
    Eigen::Vector4d sums = Eigen::Vector4d::Zero();
    Eigen::Vector4d absolute = Eigen::Vector4d::Zero();
};

// Reference version of the sums: one thread, voxel by voxel, without the expression tree. It
// leaves out the voxel volume, which the caller has to multiply in to get the mass.
HandSums handSums(const SharedImage& image, std::optional<double> threshold)
{
    const ImageDescriptor d = image.descriptor();
    const std::vector<double> stored = TestImages::storedValues(image);
    const Eigen::Matrix4d toWorld = image.matrixToWorld();
    HandSums result;
    std::size_t voxel = 0;
    for (int z = 0; z < d.slices; ++z)
        for (int y = 0; y < d.height; ++y)
            for (int x = 0; x < d.width; ++x, ++voxel)
            {
                // Reads channel 0 and undoes the stored scaling: 10 with scale 2 and shift -1
                // becomes 10 / 2 + 1 = 6.
                const double v = stored[voxel * std::size_t(d.channels)] / d.scale - d.shift;
                // The comparison is strict, so a value equal to the threshold weighs 0, and so
                // does NaN, for which it is false.
                const double w = threshold ? (v > *threshold ? 1.0 : 0.0) : v;
                // Position of the voxel's centre in millimetres from the middle of the image: x =
                // 0 of 16 at spacing 0.7 lies at -7.5 · 0.7 = -5.25. The trailing 1 lets the
                // matrix translate, and after weighting it becomes the weight itself.
                const Eigen::Vector4d centred((x - d.width * 0.5 + 0.5) * d.spacing[0],
                                              (y - d.height * 0.5 + 0.5) * d.spacing[1],
                                              (z - d.slices * 0.5 + 0.5) * d.spacing[2], 1.0);
                const Eigen::Vector4d terms = (toWorld * centred) * w;
                result.sums += terms;
                result.absolute += terms.cwiseAbs();
            }
    return result;
}

const PixelType everyType[] = {PixelType::Byte,        PixelType::UnsignedByte, PixelType::Short,
                               PixelType::UnsignedShort, PixelType::Int,        PixelType::UnsignedInt,
                               PixelType::Float,         PixelType::Double,     PixelType::HalfFloat};
}    // namespace

TEST(CenterOfMassTest, ACubeOfOnesGivesItsCentreAndVolumeInEveryPixelType)
{
    for (PixelType type : everyType)
        for (double spacing : {1.0, 2.0})
            for (std::optional<double> threshold : {std::optional<double>(0.5), std::optional<double>()})
            {
                SCOPED_TRACE(testing::Message() << int(type) << " spacing " << spacing << " threshold "
                                                << threshold.value_or(notANumber));
                const auto image = cubeImage(type, spacing);
                const auto [centre, mass] = centerOfMass(*image, threshold);
                // The mass is a volume: 1000 voxels give 1000 at spacing 1 and 8000 at spacing 2.
                // Counting and weighting agree because the block holds ones.
                EXPECT_NEAR(mass, 1000.0 * spacing * spacing * spacing, 1e-9);
                EXPECT_NEAR((centre - cubeCentre(spacing)).norm(), 0.0, 1e-12);
            }
}

TEST(CenterOfMassTest, TheThresholdCountsValuesAboveItInUnscaledUnits)
{
    // Above every value: nothing counts.
    EXPECT_EQ(centerOfMass(*cubeImage(PixelType::Float), 1.0).second, 0.0);

    // A value equal to the threshold does not count, one above it does.
    const auto steps = imageOf(layout(PixelType::Float, {3, 1, 1}), [](int x, int, int) { return double(x + 1); });
    // The values are 1, 2 and 3, so only the last voxel counts; its centre is 2 - 1.5 + 0.5 = 1.
    const auto [centre, mass] = centerOfMass(*steps, 2.0);
    EXPECT_EQ(mass, 1.0);
    EXPECT_EQ(centre, Eigen::Vector3d(1.0, 0.0, 0.0));

    // Stored 10 with scale 2 is 5: above 4, not above 5, and weighs 5.
    ImageDescriptor scaled = layout(PixelType::UnsignedByte, {1, 1, 1});
    scaled.scale = 2.0;
    const auto ten = imageOf(scaled, [](int, int, int) { return 10.0; });
    EXPECT_EQ(centerOfMass(*ten, 4.0).second, 1.0);
    EXPECT_EQ(centerOfMass(*ten, 5.0).second, 0.0);
    EXPECT_EQ(centerOfMass(*ten).second, 5.0);
    // The shift is subtracted after dividing by the scale: 10 / 2 - (-1) = 6.
    scaled.shift = -1.0;
    EXPECT_EQ(centerOfMass(*imageOf(scaled, [](int, int, int) { return 10.0; })).second, 6.0);
}

TEST(CenterOfMassTest, NaNNegativeValuesAndOtherChannels)
{
    // A NaN never counts above a threshold, and makes every intensity sum NaN.
    const auto withNaN =
        imageOf(layout(PixelType::Float, {3, 1, 1}), [](int x, int, int) { return x == 1 ? notANumber : 1.0; });
    // The two remaining voxels lie at -1 and 1, so the centre is 0 and the mass 2.
    const auto [counted, mass] = centerOfMass(*withNaN, 0.5);
    EXPECT_EQ(mass, 2.0);
    EXPECT_EQ(counted, Eigen::Vector3d::Zero());
    // Even y and z become NaN, although each voxel lies at 0 there, because 0 times NaN is NaN.
    const auto [weighted, weightedMass] = centerOfMass(*withNaN);
    EXPECT_TRUE(std::isnan(weightedMass));
    EXPECT_TRUE(weighted.array().isNaN().all());
    const Eigen::VectorXd sums = ImageMath::centerOfMassSums(*withNaN, std::nullopt);
    ASSERT_EQ(sums.size(), 4);
    EXPECT_TRUE(sums.array().isNaN().all());

    // Negative values subtract, from the mass too: 2 at x = −0.5 and −1 at x = 0.5.
    const auto signs = imageOf(layout(PixelType::Short, {2, 1, 1}), [](int x, int, int) { return x == 0 ? 2.0 : -1.0; });
    // The x sum is 2 · (-0.5) + (-1) · 0.5 = -1.5 and the mass 2 - 1 = 1. The centre therefore
    // lies outside the image, which spans -1 to 1.
    const auto [centre, signedMass] = centerOfMass(*signs);
    EXPECT_EQ(signedMass, 1.0);
    EXPECT_EQ(centre, Eigen::Vector3d(-1.5, 0.0, 0.0));

    // Only channel 0 counts (the other channels hold 100).
    for (std::optional<double> threshold : {std::optional<double>(0.5), std::optional<double>()})
    {
        // With the value 100 in channels 1 and 2 of all 8000 voxels, reading a wrong channel would
        // change the mass in both modes.
        const auto cube = imageOf(layout(PixelType::Float, Eigen::Vector3i::Constant(20), 1.0, 3), [](int x, int y, int z) {
            return x >= 4 && x < 14 && y >= 5 && y < 15 && z >= 6 && z < 16 ? 1.0 : 0.0;
        });
        const auto [cubeCentreFound, cubeMass] = centerOfMass(*cube, threshold);
        EXPECT_NEAR(cubeMass, 1000.0, 1e-9);
        EXPECT_NEAR((cubeCentreFound - cubeCentre(1.0)).norm(), 0.0, 1e-12);
    }
}

TEST(CenterOfMassTest, VoxelsSitAtTheirCentresPlacedByTheImagesMatrix)
{
    // A single voxel sits at the image's origin, so the rotation has no effect and the centre is
    // the translation. Its mass is 2 · 3³ = 54.
    Eigen::Affine3d toWorld = Eigen::Translation3d(5, -3, 7) * Eigen::AngleAxisd(0.7, Eigen::Vector3d(1, 2, 2).normalized());
    const auto one = imageOf(layout(PixelType::Float, {1, 1, 1}, 3.0), [](int, int, int) { return 2.0; }, toWorld.matrix());
    const auto [centre, mass] = centerOfMass(*one);
    EXPECT_NEAR((centre - Eigen::Vector3d(5, -3, 7)).norm(), 0.0, 1e-12);
    EXPECT_EQ(mass, 54.0);

    for (int column : {0, 1})
    {
        // The two voxel centres lie half a voxel to either side of the middle; leaving out the 0.5
        // offset would give -1 and 0.
        const auto two =
            imageOf(layout(PixelType::Float, {2, 1, 1}), [&](int x, int, int) { return x == column ? 1.0 : 0.0; });
        EXPECT_EQ(centerOfMass(*two, 0.5).first, Eigen::Vector3d(column == 0 ? -0.5 : 0.5, 0.0, 0.0));
    }
}

TEST(CenterOfMassTest, TheGpuMayTakeTheSumsOfImagesItReads)
{
    struct Case
    {
        PixelType type;
        int channels;
        ImageMath::DeviceStrategy strategy;
    };
    // Pairs each layout with the device choice its terms must report. Four channels may still go
    // to the GPU while five may not; 32-bit integers and doubles stay on the CPU.
    const Case cases[] = {
        {PixelType::Byte, 1, ImageMath::DeviceStrategy::FollowData},
        {PixelType::UnsignedByte, 4, ImageMath::DeviceStrategy::FollowData},
        {PixelType::Short, 1, ImageMath::DeviceStrategy::FollowData},
        {PixelType::UnsignedShort, 1, ImageMath::DeviceStrategy::FollowData},
        {PixelType::Float, 1, ImageMath::DeviceStrategy::FollowData},
        {PixelType::HalfFloat, 2, ImageMath::DeviceStrategy::FollowData},
        {PixelType::Int, 1, ImageMath::DeviceStrategy::CpuOnly},
        {PixelType::UnsignedInt, 1, ImageMath::DeviceStrategy::CpuOnly},
        {PixelType::Double, 1, ImageMath::DeviceStrategy::CpuOnly},
        {PixelType::Float, 5, ImageMath::DeviceStrategy::CpuOnly},
    };
    for (const Case& c : cases)
    {
        SCOPED_TRACE(testing::Message() << int(c.type) << " with " << c.channels << " channels");
        const auto image = imageOf(layout(c.type, {2, 2, 2}, 1.0, c.channels), [](int, int, int) { return 1.0; });
        EXPECT_EQ(ImageMath::thresholdedMassTerms(*image, 0.5).deviceStrategy(), c.strategy);
        EXPECT_EQ(ImageMath::intensityMassTerms(*image).deviceStrategy(), c.strategy);
        // Wherever the sums are taken, eight voxels of value 1 and volume 1 must give 8.
        EXPECT_EQ(centerOfMass(*image).second, 8.0);
    }
}

TEST(CenterOfMassTest, AnImageThatCannotBeSummedHasNoMass)
{
    // A pixel type without a memory form leaves the image without copies: nothing to read.
    const SharedImage unlisted(ImageDescriptorWorld(ImageDescriptor(static_cast<PixelType>(5127), {2, 2, 2}),
                                                    Eigen::Matrix4d::Identity()));
    for (std::optional<double> threshold : {std::optional<double>(0.5), std::optional<double>()})
    {
        // An empty vector signals that no sums could be formed, unlike four sums of zero from an
        // image where nothing counts. centerOfMass turns it into mass 0 and a NaN centre.
        EXPECT_EQ(ImageMath::centerOfMassSums(unlisted, threshold).size(), 0);
        const auto [centre, mass] = onCpu(unlisted, threshold);
        EXPECT_EQ(mass, 0.0);
        EXPECT_TRUE(centre.array().isNaN().all());
    }
}

TEST(CenterOfMassTest, ThreadCountsAndTheGpuAgreeWithTheSumsByHand)
{
    Eigen::Affine3d toWorld =
        Eigen::Translation3d(-40, 12, 300) * Eigen::AngleAxisd(1.1, Eigen::Vector3d(3, -1, 2).normalized());
    // Three different spacings and a rotated, shifted frame make each axis contribute differently.
    // The values range from -1.5 to 2.5, so the weighted sums contain terms that cancel.
    ImageDescriptor d = layout(PixelType::Float, {16, 16, 16});
    d.spacing = Eigen::Vector3d(0.7, 1.3, 2.1);
    const auto image = imageOf(
        d, [](int x, int y, int z) { return std::sin(0.3 * x + 0.7 * y * y - 0.2 * z) * 2.0 + 0.5; }, toWorld.matrix());
    // Returns the raw sums from a thread without OpenGL, with a fixed team size. The team size is
    // set inside that thread because it would not apply there otherwise.
    const auto sumsOnCpu = [&](std::optional<double> threshold, int threads) {
        Eigen::VectorXd s;
        std::thread([&] {
            omp_set_num_threads(threads);
            s = ImageMath::centerOfMassSums(*image, threshold);
        }).join();
        return s;
    };
    for (std::optional<double> threshold : {std::optional<double>(0.5), std::optional<double>()})
    {
        SCOPED_TRACE(threshold ? "thresholded" : "weighted");
        const HandSums hand = handSums(*image, threshold);
        const Eigen::VectorXd one = sumsOnCpu(threshold, 1);
        const Eigen::VectorXd all = sumsOnCpu(threshold, omp_get_num_procs());
        // On this thread, with a GPU copy of the image: the GPU where OpenGL is on, the CPU
        // otherwise.
        image->gl();
        const Eigen::VectorXd current = ImageMath::centerOfMassSums(*image, threshold);
        // The sizes are checked before indexing, since a failed summation returns an empty vector.
        ASSERT_EQ(one.size(), 4);
        ASSERT_EQ(all.size(), 4);
        ASSERT_EQ(current.size(), 4);
        for (int c = 0; c < 4; ++c)
        {
            // Adding in a different order changes the rounding, so the runs agree only within a
            // tolerance. It scales with the absolute sums, as a sum near zero would make a
            // relative bound on itself too strict.
            EXPECT_NEAR(one[c], hand.sums[c], 1e-12 * hand.absolute[c]) << c;
            EXPECT_NEAR(all[c], one[c], 1e-12 * hand.absolute[c]) << c;
            // The bound is looser here because the GPU may have worked in single precision.
            EXPECT_NEAR(current[c], one[c], 1e-5 * hand.absolute[c]) << c;
        }
        const auto [centre, mass] = centerOfMass(*image, threshold);
        // The hand sum counts weights only, so it is multiplied by the voxel volume 0.7 · 1.3 ·
        // 2.1 = 1.911.
        EXPECT_NEAR(mass, hand.sums[3] * 0.7 * 1.3 * 2.1, 1e-5 * hand.absolute[3]);
    }
}
