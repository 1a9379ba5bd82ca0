// The crop weight carried onto a displacement field's grid: on the CPU the nearest crop voxel,
// clamped to the crop's edge, stored by the target's rule; on the GPU (llvmpipe) trilinear
// interpolation, clamped to the edge, which equals the CPU where field voxels lie on crop voxel
// centres. The weight is made from a GlImage and holds the result with OpenGL on and off.
#include "tests/imagemath/FieldGrids.h"
#include "tests/imagemath/GpuComparison.h"
#include "tests/imagemath/TestImages.h"
#include "imagemath/FieldGridWeight.h"
#include "platform/core/ScopedLogCapture.h"

#include <gtest/gtest.h>

#include <cmath>
#include <cstdint>
#include <random>

using namespace Revududu;
using namespace Revududu::ImageMath;
using Testing::onCpu;
using Testing::placedImage;
using Testing::unitSpacing;

namespace
{
// A crop weight of random values in (0, 1] on a 7 × 5 × 4 grid, turned and moved.
std::shared_ptr<SharedImage> randomCrop(PixelType type = PixelType::Float, unsigned seed = 3)
{
    std::mt19937 generator(seed);
    std::uniform_real_distribution<double> draw(0.01, 1.0);
    return placedImage(type, Eigen::Vector3i(7, 5, 4), 1, Eigen::Vector3d(1.5, 1.25, 2.0),
                       Testing::placement(20, Eigen::Vector3d(1, 2, 3), Eigen::Vector3d(40, -10, 5)),
                       [&](std::size_t) { return draw(generator); });
}

// A three-channel float field of `dims` voxels of `spacing`, placed by `toWorld`.
std::shared_ptr<SharedImage> field(const Eigen::Vector3i& dims, const Eigen::Vector3d& spacing,
                                   const Eigen::Matrix4d& toWorld)
{
    return placedImage(PixelType::Float, dims, 3, spacing, toWorld, [](std::size_t) { return 0.0; });
}

// A one-voxel field whose voxel centre lies at the crop's (fractional) voxel index `index`.
std::shared_ptr<SharedImage> fieldAtCropIndex(const SharedImage& crop, const Eigen::Vector3d& index)
{
    const Eigen::Vector3d world = (crop.descriptorWorld().pixelToWorldMatrix() * index.homogeneous()).head<3>();
    return field(Eigen::Vector3i::Ones(), unitSpacing, Testing::translation(world));
}

// Target voxel v to the crop's voxel index.
Eigen::Vector3d cropIndexOf(const SharedImage& crop, const SharedImage& target, const Eigen::Vector3i& v)
{
    const Eigen::Matrix4d m = crop.descriptorWorld().worldToPixelMatrix() * target.descriptorWorld().pixelToWorldMatrix();
    return (m * v.cast<double>().homogeneous()).head<3>();
}

// The crop's value at voxel index (clamped to its grid).
double cropValue(const SharedImage& crop, Eigen::Vector3i i)
{
    const ImageDescriptor d = crop.descriptor();
    i = i.cwiseMax(0).cwiseMin(d.dimensions() - Eigen::Vector3i::Ones());
    const std::size_t stored = std::size_t((i[2] * d.height + i[1]) * d.width + i[0]);
    return Testing::storedValue(crop, stored) / d.scale - d.shift;
}

// Trilinear interpolation of the crop at a fractional voxel index, clamped to its edge.
double trilinear(const SharedImage& crop, const Eigen::Vector3d& index)
{
    const Eigen::Vector3d upper = (crop.descriptor().dimensions() - Eigen::Vector3i::Ones()).cast<double>();
    const Eigen::Vector3d p = index.cwiseMax(0.0).cwiseMin(upper);
    const Eigen::Vector3i low = p.array().floor().cast<int>();
    const Eigen::Vector3d f = p - low.cast<double>();
    double value = 0.0;
    for (int corner = 0; corner < 8; ++corner)
    {
        double share = 1.0;
        Eigen::Vector3i at = low;
        for (int a = 0; a < 3; ++a)
        {
            const bool up = (corner >> a) & 1;
            share *= up ? f[a] : 1.0 - f[a];
            at[a] += up ? 1 : 0;
        }
        if (share > 0.0)
            value += share * cropValue(crop, at);
    }
    return value;
}

// Every voxel of `weight` (one channel) against expected(voxel).
template <class F>
void expectEveryVoxel(const SharedImage& weight, double tolerance, F expected)
{
    const ImageDescriptor d = weight.descriptor();
    int reported = 0;
    for (int z = 0; z < d.slices; ++z)
        for (int y = 0; y < d.height; ++y)
            for (int x = 0; x < d.width; ++x)
            {
                const double actual = Testing::storedValue(weight, std::size_t((z * d.height + y) * d.width + x));
                const double wanted = expected(Eigen::Vector3i(x, y, z));
                if (!(std::abs(actual - wanted) <= tolerance) && reported++ < 5)
                    ADD_FAILURE() << "voxel (" << x << ", " << y << ", " << z << "): " << actual << " against " << wanted;
            }
    EXPECT_EQ(reported, 0);
}
}    // namespace

TEST(FieldGridWeightTest, TheCpuTakesTheNearestCropVoxelHalvesAwayFromZeroClampedToTheEdge)
{
    // Crop voxel (x, y, z) holds 100·z + 10·y + x. Spacings and placement are exact in binary,
    // so that the halves stay halves.
    const auto crop = placedImage(PixelType::Float, Eigen::Vector3i(5, 3, 2), 1, Eigen::Vector3d(1.0, 2.0, 0.5),
                                  Testing::translation(Eigen::Vector3d(300, -20, 8)),
                                  [](std::size_t i) { return double(100 * (i / 15) + 10 * (i / 5 % 3) + i % 5); });
    struct Case
    {
        Eigen::Vector3d index;
        double value;
    };
    const Case cases[] = {
        {{2.5, 0.5, 0.0}, 13.0},     // halves away from zero
        {{-0.5, 0.0, 0.0}, 0.0},     // −0.5 rounds to −1, clamped to 0
        {{1.49, 1.51, 0.49}, 21.0},
        {{-7.0, 1.0, 0.0}, 10.0},    // outside: the edge voxel
        {{9.0, 4.0, 6.0}, 124.0},
        {{4.5, 2.5, 1.5}, 124.0},
        {{2.0, -3.0, -1.0}, 2.0},
    };
    for (const Case& c : cases)
    {
        SCOPED_TRACE(c.index.transpose());
        const auto target = fieldAtCropIndex(*crop, c.index);
        const auto weight = onCpu([&] { return std::shared_ptr<SharedImage>(fieldGridWeight(*crop, *target)); });
        EXPECT_EQ(Testing::storedValue(*weight, 0), c.value);
    }

    // A one-voxel crop gives its value everywhere.
    const auto single = placedImage(PixelType::Float, Eigen::Vector3i::Ones(), 1, unitSpacing,
                                    Testing::translation(Eigen::Vector3d(1, 2, 3)), [](std::size_t) { return 0.625; });
    const auto wide = field(Eigen::Vector3i(6, 5, 4), Eigen::Vector3d(3, 2, 1),
                            Testing::placement(45, Eigen::Vector3d(1, 1, 0), Eigen::Vector3d(-20, 5, 8)));
    const auto everywhere = onCpu([&] { return std::shared_ptr<SharedImage>(fieldGridWeight(*single, *wide)); });
    expectEveryVoxel(*everywhere, 0.0, [](const Eigen::Vector3i&) { return 0.625; });
}

TEST(FieldGridWeightTest, TheWeightHasTheFieldsGridAndOnTheSameGridCopiesTheCrop)
{
    const auto crop = randomCrop();
    const auto same = field(crop->descriptor().dimensions(), crop->descriptor().spacing, crop->matrixToWorld());
    for (bool gl : {false, true})
    {
        SCOPED_TRACE(gl);
        const std::shared_ptr<SharedImage> weight =
            gl ? std::shared_ptr<SharedImage>(fieldGridWeight(*crop, *same))
               : onCpu([&] { return std::shared_ptr<SharedImage>(fieldGridWeight(*crop, *same)); });
        ASSERT_TRUE(weight->hasGl());
        ImageDescriptor expected(PixelType::Float, same->descriptor().dimensions(), 1);
        expected.spacing = same->descriptor().spacing;
        EXPECT_EQ(weight->descriptor(), expected);
        EXPECT_EQ(weight->matrix(), same->matrix());
        // The GPU interpolates at voxel centres: the same values up to float rounding.
        expectEveryVoxel(*weight, gl && Testing::glAvailable() ? 1e-6 : 0.0,
                         [&](const Eigen::Vector3i& v) { return cropValue(*crop, v); });
    }
}

TEST(FieldGridWeightTest, EightAndNineSlicesAgree)
{
    // The ninth slice lies beyond the eighth: slices 0 to 7 of both grids coincide.
    const auto crop = randomCrop();
    const Eigen::Matrix4d toWorld = Testing::placement(50, Eigen::Vector3d(2, -1, 1), Eigen::Vector3d(38, -9, 6));
    const Eigen::Vector3d spacing(0.7, 0.8, 0.9);
    const auto eight = field(Eigen::Vector3i(9, 8, 8), spacing, toWorld);
    const auto nine = field(Eigen::Vector3i(9, 8, 9), spacing, toWorld * Testing::translation(Eigen::Vector3d(0, 0, 0.45)));
    const auto fromEight = onCpu([&] { return std::shared_ptr<SharedImage>(fieldGridWeight(*crop, *eight)); });
    const auto fromNine = onCpu([&] { return std::shared_ptr<SharedImage>(fieldGridWeight(*crop, *nine)); });
    const auto nearest = [&](const SharedImage& target) {
        return [&](const Eigen::Vector3i& v) {
            const Eigen::Vector3d i = cropIndexOf(*crop, target, v);
            return cropValue(*crop, Eigen::Vector3i(int(std::round(i[0])), int(std::round(i[1])), int(std::round(i[2]))));
        };
    };
    expectEveryVoxel(*fromEight, 0.0, nearest(*eight));
    expectEveryVoxel(*fromNine, 0.0, nearest(*nine));
    for (std::size_t i = 0; i < 9 * 8 * 8; ++i)
        ASSERT_EQ(Testing::storedValue(*fromEight, i), Testing::storedValue(*fromNine, i)) << i;
}

TEST(FieldGridWeightTest, TargetsAreStoredByTheirOwnRule)
{
    // Half crops and targets go through float.
    const auto halfCrop = randomCrop(PixelType::HalfFloat);
    const auto floatCrop = randomCrop(PixelType::Float);
    ImageDescriptor half = halfCrop->descriptor();
    half.pixelType = PixelType::HalfFloat;
    const auto halfTarget = Testing::filledImage(half, 0.0);
    halfTarget->setMatrix(halfCrop->matrix());
    onCpu([&] {
        Array<SharedImage>{*halfTarget} = fieldGridWeightExpression(*halfCrop, *halfTarget);
        return 0;
    });
    EXPECT_EQ(TestImages::storedValues(*halfTarget), TestImages::storedValues(*floatCrop));

    // An int16 crop (shift 0.25) into an int16 target with shift 1 and scale 2 on the same
    // grid: round((v + 1)·2), halves away from zero, keeping the low 16 bits.
    const std::vector<double> stored = {5, -3, 30000, 0, -32768, 7};
    ImageDescriptor d(PixelType::Short, Eigen::Vector3i(6, 1, 1), 1);
    d.shift = 0.25;
    auto crop = Testing::filledImage(d, 0.0);
    for (std::size_t i = 0; i < stored.size(); ++i)
        TestImages::elements<short>(*crop)[i] = short(stored[i]);
    d.shift = 1.0;
    d.scale = 2.0;
    auto target = Testing::filledImage(d, 0.0);
    onCpu([&] {
        Array<SharedImage>{*target} = fieldGridWeightExpression(*crop, *target);
        return 0;
    });
    const std::vector<short> expected = {12, -5, short(-5534), 2, 1, 16};
    EXPECT_EQ(TestImages::values<short>(*target), expected);
}

TEST(FieldGridWeightTest, ACropOfAnotherElementTypeIsLeftToTheCpuWhichRefusesIt)
{
    const auto crop = randomCrop(PixelType::Double);
    const auto target = field(Eigen::Vector3i(4, 4, 4), unitSpacing, crop->matrixToWorld());
    EXPECT_EQ(fieldGridWeightExpression(*crop, *target).deviceStrategy(), DeviceStrategy::CpuOnly);
    EXPECT_EQ(fieldGridWeightExpression(*randomCrop(), *target).deviceStrategy(), DeviceStrategy::PreferGpu);
    ScopedLogCapture log;
    const auto weight = fieldGridWeight(*crop, *target);
    EXPECT_EQ(log.messages(Log::Warning).size(), 1u);
    expectEveryVoxel(*weight, 0.0, [](const Eigen::Vector3i&) { return 0.0; });
}

TEST(FieldGridWeightTest, OnAnObliqueGridTheGpuInterpolatesTrilinearly)
{
    const auto crop = randomCrop();
    // Turned against the crop, finer, and partly outside it.
    const auto oblique = field(Eigen::Vector3i(14, 12, 10), Eigen::Vector3d(0.9, 0.8, 1.1),
                               Testing::placement(35, Eigen::Vector3d(-1, 2, 1), Eigen::Vector3d(41, -8, 6)));
    const auto weight = fieldGridWeight(*crop, *oblique);
    if (Testing::glAvailable())
        expectEveryVoxel(*weight, 1e-5,
                         [&](const Eigen::Vector3i& v) { return trilinear(*crop, cropIndexOf(*crop, *oblique, v)); });
    else
        expectEveryVoxel(*weight, 0.0, [&](const Eigen::Vector3i& v) {
            const Eigen::Vector3d i = cropIndexOf(*crop, *oblique, v);
            return cropValue(*crop, Eigen::Vector3i(int(std::round(i[0])), int(std::round(i[1])), int(std::round(i[2]))));
        });
}

TEST(FieldGridWeightTest, TheGpuEqualsTheCpuWhereFieldVoxelsLieOnCropVoxelCentres)
{
    // Every second crop voxel, from crop voxel (−3, 1, −2) on: some field voxels lie outside the
    // crop, where both devices read its edge.
    const auto crop = randomCrop();
    const ImageDescriptorWorld c = crop->descriptorWorld();
    const Eigen::Vector3i dims(6, 5, 5);
    const Eigen::Vector3d spacing = 2.0 * c.spacing;
    const Eigen::Vector3d firstVoxel = (c.pixelToWorldMatrix() * Eigen::Vector4d(-3, 1, -2, 1)).head<3>();
    Eigen::Matrix4d toWorld = c.matrixToWorld;
    // Centred mm of field voxel 0 is spacing·(0.5 − dims/2); put it on firstVoxel.
    const Eigen::Vector3d centredFirst = spacing.cwiseProduct(Eigen::Vector3d::Constant(0.5) - 0.5 * dims.cast<double>());
    toWorld.block<3, 1>(0, 3) = firstVoxel - toWorld.block<3, 3>(0, 0) * centredFirst;
    const auto aligned = field(dims, spacing, toWorld);
    const auto onThisThread = fieldGridWeight(*crop, *aligned);
    const auto cpu = onCpu([&] { return std::shared_ptr<SharedImage>(fieldGridWeight(*crop, *aligned)); });
    expectEveryVoxel(*cpu, 0.0, [&](const Eigen::Vector3i& v) {
        return cropValue(*crop, Eigen::Vector3i(-3, 1, -2) + 2 * v);
    });
    Testing::expectSameValues(*onThisThread, *cpu, 1e-6);
}
