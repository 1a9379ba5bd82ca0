// The shares of the blended warp: each structure's normalised weight w_i / W on the field's
// three channels, behind the polymorphic interface, and the background displacement's share
// c / W added to the field; then the whole blend of two structures, end to end.
#include "imagemath/BlendedWarping.h"

#include "tests/imagemath/GpuComparison.h"
#include "tests/imagemath/TestImages.h"
#include "imagemath/DeformationFieldExpressions.h"
#include "platform/image/TypedImage.h"
#include "tests/imagemath/BlendedWarpingFixtures.h"

#include <gtest/gtest.h>

#include <cmath>

using namespace Revududu;
using namespace Revududu::ImageMath;
using Testing::filledImage;
using Testing::backgroundWeight;
using Testing::placeAt;

namespace
{
template <class T>
std::shared_ptr<SharedImage> imageOf(PixelType type, const Eigen::Vector3i& dims, int channels,
                                     const std::vector<double>& values)
{
    return TestImages::makeImage<T>(ImageDescriptor(type, dims, channels),
                                    [&](std::size_t i) { return values[i % values.size()]; });
}

std::shared_ptr<SharedImage> floats(const Eigen::Vector3i& dims, int channels, const std::vector<double>& values)
{
    return imageOf<float>(PixelType::Float, dims, channels, values);
}

ImageDescriptorWorld withChannels(ImageDescriptorWorld layout, int channels)
{
    layout.channels = channels;
    return layout;
}

// Evaluates the polymorphic expression into a new image of the layout.
std::shared_ptr<SharedImage> evaluated(const ExprBase& expr, const ImageDescriptorWorld& layout)
{
    auto out = filledImage(layout, 0.0);
    Array<SharedImage> leaf(*out);
    expr.eval(leaf);
    return out;
}
}    // namespace

TEST(BlendedWarpingShareTest, TheNormalisedWeightRepeatsOneShareOnThreeChannels)
{
    const Eigen::Vector3i dims(4, 3, 9);
    auto sum = floats(dims, 1, {2, 4, 8, 16, 5});
    // The weight covers the sum's voxels x ≥ 1 (and one more beyond), shifted by one voxel.
    auto weight = floats(Eigen::Vector3i(4, 3, 9), 1, {1, 3, 2});
    placeAt(*weight, Eigen::Vector3i(1, 0, 0), dims);
    const std::shared_ptr<ExprBase> share = normalisedWeight(*weight, *sum);
    auto out = evaluated(*share, withChannels(sum->descriptorWorld(), 3));
    const std::vector<float> n = TestImages::values<float>(*out);
    const std::vector<float> s = TestImages::values<float>(*sum);
    const std::vector<float> w = TestImages::values<float>(*weight);
    for (int z = 0; z < dims[2]; ++z)
        for (int y = 0; y < dims[1]; ++y)
            for (int x = 0; x < dims[0]; ++x)
            {
                const std::size_t voxel = std::size_t((z * dims[1] + y) * dims[0] + x);
                const double expected =
                    x == 0 ? 0.0 : double(w[voxel - 1]) / double(s[voxel]);    // weight voxel x − 1
                for (int c = 0; c < 3; ++c)
                    ASSERT_NEAR(n[voxel * 3 + std::size_t(c)], expected, 1e-6 * expected) << x << y << z << c;
            }
}

TEST(BlendedWarpingShareTest, AnInt8TargetStoresTheShareRounded)
{
    const Eigen::Vector3i dims(5, 1, 1);
    auto weight = imageOf<char>(PixelType::Byte, dims, 1, {0, 49, 50, 100, 1});
    auto sum = imageOf<char>(PixelType::Byte, dims, 1, {100});
    auto out = evaluated(*normalisedWeight(*weight, *sum), withChannels(sum->descriptorWorld(), 3));
    EXPECT_EQ(TestImages::values<char>(*out), (std::vector<char>{0, 0, 0, 0, 0, 0, 1, 1, 1, 1, 1, 1, 0, 0, 0}));
}

TEST(BlendedWarpingShareTest, TheShareDescribesItsChannelsAndDevice)
{
    auto sum = floats(Eigen::Vector3i(6, 5, 4), 1, {1});
    auto weight = floats(Eigen::Vector3i(2, 2, 2), 1, {1});
    EXPECT_EQ(normalisedWeightExpression(*weight, *sum, 0).imgDesc().channels, 0);
    EXPECT_EQ(normalisedWeightExpression(*weight, *sum, 0).deviceStrategy(), DeviceStrategy::FollowData);
    EXPECT_EQ(normalisedWeightExpression(*weight, *sum, 3).deviceStrategy(), DeviceStrategy::FollowData);
    EXPECT_EQ(normalisedWeightExpression(*weight, *sum, 5).deviceStrategy(), DeviceStrategy::CpuOnly);
    EXPECT_THROW(normalisedWeightExpression(*weight, *sum, -1), std::length_error);
    for (PixelType type : {PixelType::Int, PixelType::UnsignedInt, PixelType::Double})
    {
        auto other = filledImage(ImageDescriptor(type, Eigen::Vector3i(2, 2, 2), 1), 1.0);
        EXPECT_EQ(normalisedWeightExpression(*other, *sum).deviceStrategy(), DeviceStrategy::CpuOnly) << int(type);
        auto otherSum = filledImage(ImageDescriptor(type, Eigen::Vector3i(6, 5, 4), 1), 1.0);
        EXPECT_EQ(normalisedWeightExpression(*weight, *otherSum).deviceStrategy(), DeviceStrategy::CpuOnly)
            << int(type);
    }

    const std::shared_ptr<ExprBase> wrapper = normalisedWeight(*weight, *sum);
    const auto& layout = dynamic_cast<const ExprInterface&>(*wrapper);
    const ImageDescriptor d = layout.imgDesc();
    EXPECT_EQ(d.channels, 3);
    EXPECT_EQ(d.dimensions(), Eigen::Vector3i(6, 5, 4));
    EXPECT_EQ(d.pixelType, PixelType::Float);
    EXPECT_EQ(layout.deviceStrategy(), DeviceStrategy::FollowData);
    EXPECT_EQ(wrapper->exprType(), 1);
}

TEST(BlendedWarpingShareTest, CopiesOfTheWrapperStandOnTheirOwn)
{
    const Eigen::Vector3i dims(5, 4, 3);
    auto sum = floats(dims, 1, {2, 4, 8});
    auto weight = floats(Eigen::Vector3i(3, 3, 3), 1, {1, 3});
    placeAt(*weight, Eigen::Vector3i(1, 1, 0), dims);
    const ImageDescriptorWorld layout = withChannels(sum->descriptorWorld(), 3);
    std::shared_ptr<ExprBase> original = normalisedWeight(*weight, *sum);
    const std::vector<float> expected = TestImages::values<float>(*evaluated(*original, layout));

    // The grid lists hold one entry: frame 4 uses it.
    std::unique_ptr<ExprBase> frame = original->convertToSharedImgExpr(4);
    EXPECT_EQ(dynamic_cast<const ExprInterface&>(*frame).imgDesc().dimensions(), dims);
    std::unique_ptr<ExprBase> clone = original->clone();
    original.reset();
    EXPECT_EQ(TestImages::values<float>(*evaluated(*clone, layout)), expected);
    EXPECT_EQ(TestImages::values<float>(*evaluated(*frame, layout)), expected);
    EXPECT_EQ(clone->substituteVariableWithImg(*sum), nullptr);
}

TEST(BlendedWarpingShareTest, WithoutStructuresTheFieldBecomesTheBackground)
{
    const Eigen::Vector3i dims(4, 3, 9);
    const std::vector<double> values{0.5, -1.25, 3e-3, 7.0, -0.1, 12.5, 1e-7};
    auto g = imageOf<double>(PixelType::Double, dims, 3, values);
    auto f = filledImage(g->descriptorWorld(), 0.0);
    auto sum = imageOf<double>(PixelType::Double, dims, 1, {backgroundWeight});
    addBackgroundDisplacement(*f, *g, *sum, backgroundWeight);
    EXPECT_EQ(TestImages::values<double>(*f), TestImages::values<double>(*g));

    // In float, W holds c rounded to single precision.
    auto gf = floats(dims, 3, values);
    auto ff = filledImage(gf->descriptorWorld(), 0.0);
    auto sumf = floats(dims, 1, {backgroundWeight});
    addBackgroundDisplacement(*ff, *gf, *sumf, backgroundWeight);
    const std::vector<float> got = TestImages::values<float>(*ff);
    const std::vector<float> want = TestImages::values<float>(*gf);
    for (std::size_t i = 0; i < got.size(); ++i)
        ASSERT_NEAR(got[i], want[i], 1.2e-7 * std::abs(want[i])) << i;

    // W = c and F not 0: F + G.
    auto fSum = floats(dims, 3, {1, 2, 3});
    addBackgroundDisplacement(*fSum, *gf, *sumf, backgroundWeight);
    const std::vector<float> added = TestImages::values<float>(*fSum);
    for (std::size_t i = 0; i < added.size(); ++i)
        ASSERT_NEAR(added[i], double(i % 3 + 1) + want[i], 1e-6 * (1 + std::abs(want[i]))) << i;
}

TEST(BlendedWarpingShareTest, AnInt16FieldRoundsHalvesAwayFromZero)
{
    const Eigen::Vector3i dims(2, 1, 1);
    auto g = imageOf<short>(PixelType::Short, dims, 3, {5, -5, 4});
    auto f = imageOf<short>(PixelType::Short, dims, 3, {0});
    auto sum = imageOf<short>(PixelType::Short, dims, 1, {2});
    addBackgroundDisplacement(*f, *g, *sum, 1.0);
    EXPECT_EQ(TestImages::values<short>(*f), (std::vector<short>{3, -3, 2, 3, -3, 2}));
}

TEST(BlendedWarpingShareTest, TheBackgroundStepIsOfferedToTheGpuUnlessAnImageForbidsIt)
{
    const Eigen::Vector3i dims(3, 3, 3);
    const auto image = [&](PixelType type, int channels) {
        return filledImage(ImageDescriptor(type, dims, channels), 1.0);
    };
    auto f = image(PixelType::Float, 3);
    auto g = image(PixelType::Float, 3);
    auto sum = image(PixelType::Float, 1);
    const auto sumTree = [&](SharedImage& field, const SharedImage& bg, const SharedImage& w) {
        return Array<SharedImage>(field) + backgroundShareExpression(bg, w, backgroundWeight);
    };
    EXPECT_EQ(sumTree(*f, *g, *sum).deviceStrategy(), DeviceStrategy::PreferGpu);
    EXPECT_EQ(sumTree(*f, *g, *sum).imgDesc().pixelType, PixelType::Float);
    for (PixelType type : {PixelType::Int, PixelType::UnsignedInt, PixelType::Double})
    {
        auto field = image(type, 3);
        auto bg = image(type, 3);
        auto w = image(type, 1);
        EXPECT_EQ(sumTree(*field, *g, *sum).deviceStrategy(), DeviceStrategy::CpuOnly) << int(type);
        EXPECT_EQ(sumTree(*f, *bg, *sum).deviceStrategy(), DeviceStrategy::CpuOnly) << int(type);
        EXPECT_EQ(sumTree(*f, *g, *w).deviceStrategy(), DeviceStrategy::CpuOnly) << int(type);
    }
}

TEST(BlendedWarpingShareTest, TwoStructuresAndTheBackgroundBlendIntoTheField)
{
    // The field's grid and two structures' distance grids inside it, spacing 6 mm, whole voxels
    // apart (so that both devices read whole weight voxels). Each distance image is the distance
    // (mm) from a sphere of radius 4 mm at its grid's centre, and reaches far beyond the margin
    // at the grid's faces, as a registration's bounding grids do: the GPU's linear filtering
    // then leaks nothing measurable across a face. Constant displacements D1, D2 and a
    // background G whose components lie in ±[1, 5].
    const Eigen::Vector3i dims(44, 32, 30);
    const Eigen::Vector3i size(29, 29, 29);
    const Eigen::Vector3i offsets[2] = {Eigen::Vector3i(2, 1, 0), Eigen::Vector3i(18, 3, 1)};
    const Eigen::Vector3d displacements[2] = {Eigen::Vector3d(1.5, -2, 0.25), Eigen::Vector3d(-3, 0.5, 4)};
    const auto spaced = [](ImageDescriptor d) {
        d.spacing = Eigen::Vector3d::Constant(6.0);
        return d;
    };
    std::shared_ptr<SharedImage> weights[2];
    for (int s = 0; s < 2; ++s)
    {
        weights[s] = TestImages::makeImage<float>(spaced(ImageDescriptor(PixelType::Float, size, 1)), [&](std::size_t i) {
            const Eigen::Vector3i k(int(i % 29), int(i / 29 % 29), int(i / (29 * 29)));
            return 6.0 * (k - Eigen::Vector3i::Constant(14)).cast<double>().norm() - 4.0;
        });
        Eigen::Matrix4d toWorld = Eigen::Matrix4d::Identity();
        toWorld.block<3, 1>(0, 3) = 6.0 * (offsets[s].cast<double>() + 0.5 * (size - dims).cast<double>());
        weights[s]->setMatrixToWorld(toWorld);
        turnDistanceIntoWeight(*weights[s]);
    }
    auto g = Testing::randomImage(spaced(ImageDescriptor(PixelType::Float, dims, 3)), 1.0, 5.0, 31, false);
    float* gs = TestImages::elements<float>(*g);
    for (std::size_t i = 0; i < g->descriptor().numberOfElements(); i += 2)
        gs[i] = -gs[i];
    g->setDirtyMem();
    auto f = filledImage(g->descriptorWorld(), 0.0);
    auto sum = filledImage(withChannels(g->descriptorWorld(), 1), 0.0);

    clearWeightSum(*sum);
    for (const auto& w : weights)
        addWeight(*sum, *w);
    addBackgroundWeight(*sum, backgroundWeight);
    for (int s = 0; s < 2; ++s)
    {
        auto d = filledImage(g->descriptorWorld(), 0.0);
        fillVectorField(*d, displacements[s]);
        const std::shared_ptr<ExprBase> weighted =
            normalisedWeight(*weights[s], *sum)->mult(internal::makePolyWrapper(Array<SharedImage>(*d)));
        Array<SharedImage> target(*f);
        internal::makePolyWrapper(Array<SharedImage>(*f))->add(weighted)->eval(target);
    }
    addBackgroundDisplacement(*f, *g, *sum, backgroundWeight);

    // The GPU filters a weight linearly from single-precision texture coordinates, which lie
    // within about 1e-6 voxels of the weight voxel's centre: where a weight is steep (8 next to
    // 1/216) the shares move by up to about 1e-4. Far from the bands, and where one weight is
    // constant, both devices give the CPU's numbers.
    const double tolerance = Testing::glAvailable() ? 5e-4 : 1e-5;
    const std::vector<float> field = TestImages::values<float>(*f);
    const std::vector<float> bg = TestImages::values<float>(*g);
    const std::vector<float> w0 = TestImages::values<float>(*weights[0]);
    const std::vector<float> w1 = TestImages::values<float>(*weights[1]);
    int outside = 0, band = 0;
    for (int z = 0; z < dims[2]; ++z)
        for (int y = 0; y < dims[1]; ++y)
            for (int x = 0; x < dims[0]; ++x)
            {
                double w[2];
                for (int s = 0; s < 2; ++s)
                {
                    const Eigen::Vector3i k = Eigen::Vector3i(x, y, z) - offsets[s];
                    const bool inside = (k.array() >= 0).all() && (k.array() < size.array()).all();
                    w[s] = inside ? double((s ? w1 : w0)[std::size_t((k[2] * 29 + k[1]) * 29 + k[0])]) : 0.0;
                }
                const bool none = w[0] == 0 && w[1] == 0;
                const bool inBand = w[0] == 8 && w[1] == 0;
                outside += none;
                band += inBand;
                for (int c = 0; c < 3; ++c)
                {
                    const std::size_t i = std::size_t(((z * dims[1] + y) * dims[0] + x) * 3 + c);
                    const double expected = (w[0] * displacements[0][c] + w[1] * displacements[1][c] +
                                             backgroundWeight * double(bg[i])) / (w[0] + w[1] + backgroundWeight);
                    ASSERT_NEAR(field[i], expected, tolerance * (1 + std::abs(expected))) << x << " " << y << " " << z;
                    if (none)
                    {
                        ASSERT_NEAR(field[i], bg[i], 1e-6 * std::abs(bg[i])) << x << " " << y << " " << z;
                    }
                    // The structure's share and the background's are stored one after the other in
                    // single precision, possibly by different devices: each rounds to its own size,
                    // so where the two nearly cancel only their sizes bound the error.
                    if (inBand)
                    {
                        ASSERT_NEAR(field[i], (8 * displacements[0][c] + backgroundWeight * bg[i]) / (8 + backgroundWeight),
                                    1e-6 * (8 * std::abs(displacements[0][c]) + backgroundWeight * std::abs(bg[i])) /
                                        (8 + backgroundWeight));
                    }
                }
            }
    EXPECT_GT(outside, 1000);
    EXPECT_EQ(band, 7);
}
