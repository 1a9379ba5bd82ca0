/*
 * Checks accumulateDenseDeformation, which adds to each voxel of a three-channel accumulator the
 * displacement that a dense field and three transforms give at the voxel's world position, times a
 * weight if one is passed. The helpers build small 1 mm grids and list positions and results in
 * the same voxel order, so that they can be compared index by index. Several tests start from a
 * nonzero accumulator to tell adding from overwriting. The last test looks at the displacement
 * expression itself: its shape, its device strategy and what wrapping preserves.
 */
#include "imagemath/DenseDeformationDisplacement.h"
#include "imagemath/PolyWrapper.h"

#include "tests/imagemath/TestImages.h"
#include "tests/support/ScaledIso3Expectations.h"

#include <gtest/gtest.h>

using namespace Revududu;
using namespace Revududu::ImageMath;
using Revududu::Testing::translationBy;

namespace
{
// A three-channel image of element type T on a grid of 1 mm voxels, centred on `centre`, whose
// voxels hold value(voxel index).
template <class T, class F>
std::shared_ptr<SharedImage> vectorImage(const Eigen::Vector3i& dims, const Eigen::Vector3d& centre, F value)
{
    // value is called for each element, three times per voxel, so it must return the same vector
    // each time.
    auto image = TestImages::makeImage<T>(ImageDescriptor(Utils::pixelTypeId<T>(), dims, 3),
                                          [&](std::size_t i) { return value(i / 3)[int(i % 3)]; });
    Eigen::Matrix4d toWorld = Eigen::Matrix4d::Identity();
    toWorld.block<3, 1>(0, 3) = centre;
    image->setMatrixToWorld(toWorld);
    return image;
}

// Voxels beyond the field take its edge values, so this small cube gives f at every world
// position.
template <class T>
std::shared_ptr<SharedImage> constantField(const Eigen::Vector3d& f)
{
    return vectorImage<T>(Eigen::Vector3i(3, 3, 3), Eigen::Vector3d::Zero(), [&](std::size_t) { return f; });
}

// The accumulator's world positions, voxel by voxel.
std::vector<Eigen::Vector3d> worldPositions(const SharedImage& image)
{
    const ImageDescriptorWorld grid = image.descriptorWorld();
    std::vector<Eigen::Vector3d> positions;
    // x runs fastest, as in the element order, so entry v belongs to the same voxel as entry v of
    // vectorsOf.
    for (int z = 0; z < grid.slices; ++z)
        for (int y = 0; y < grid.height; ++y)
            for (int x = 0; x < grid.width; ++x)
                positions.push_back((grid.pixelToWorldMatrix() * Eigen::Vector4d(x, y, z, 1)).head<3>());
    return positions;
}

// The image must have element type float and three channels.
std::vector<Eigen::Vector3d> vectorsOf(SharedImage& image)
{
    const std::vector<float> values = TestImages::values<float>(image);
    std::vector<Eigen::Vector3d> vectors;
    for (std::size_t v = 0; v < values.size(); v += 3)
        vectors.emplace_back(values[v], values[v + 1], values[v + 2]);
    return vectors;
}

// Three different sizes, so that mixed-up axes would show.
const Eigen::Vector3i kGrid(4, 3, 2);
}    // namespace

TEST(DenseDeformationDisplacementTest, DisplacementsOfSimpleDeformations)
{
    const ScaledIso3 identity;
    const Eigen::Vector3d t(2, -3, 0.5);
    struct Case
    {
        const char* name;
        // Each case leaves at least two of the three the identity, so a wrong result points to one
        // transform.
        ScaledIso3 a, b, s;
        Eigen::Vector3d field;
        // Takes a voxel's world position and returns the displacement to be added there.
        std::function<Eigen::Vector3d(const Eigen::Vector3d&)> expected;
    };
    // A displacement is the mapped position minus the position p. Scaling by 2 about the origin
    // gives 2p − p = p, while the translations by t enter inverted: (p − t) − p = −t.
    const Case cases[] = {
        {"zero field, identities", identity, identity, identity, Eigen::Vector3d::Zero(),
         [](const Eigen::Vector3d&) { return Eigen::Vector3d::Zero(); }},
        {"constant field", identity, identity, identity, Eigen::Vector3d(1.5, -2, 4),
         [](const Eigen::Vector3d&) { return Eigen::Vector3d(1.5, -2, 4); }},
        {"translation of the deformation", identity, identity, translationBy(t), Eigen::Vector3d::Zero(),
         [&](const Eigen::Vector3d&) { return Eigen::Vector3d(-t); }},
        {"translation before it", translationBy(t), identity, identity, Eigen::Vector3d::Zero(),
         [&](const Eigen::Vector3d&) { return Eigen::Vector3d(-t); }},
        {"scale 2 after it", identity, ScaledIso3(Eigen::Vector3d::Zero(), Eigen::Matrix3d::Identity(),
                                                  Eigen::Vector3d::Zero(), 2.0),
         identity, Eigen::Vector3d::Zero(), [](const Eigen::Vector3d& p) { return p; }},
    };
    for (const Case& c : cases)
    {
        SCOPED_TRACE(c.name);
        auto accumulator = vectorImage<float>(kGrid, Eigen::Vector3d(0.5, 0, 0), [](std::size_t) {
            return Eigen::Vector3d(100, 200, 300);
        });
        auto field = constantField<float>(c.field);
        accumulateDenseDeformation(*accumulator, c.a, c.b, c.s, *field);
        const std::vector<Eigen::Vector3d> positions = worldPositions(*accumulator);
        const std::vector<Eigen::Vector3d> result = vectorsOf(*accumulator);
        // Exact comparison is possible because the chosen vectors are small multiples of one half,
        // which float holds without rounding.
        for (std::size_t v = 0; v < positions.size(); ++v)
            ASSERT_EQ(result[v], Eigen::Vector3d(100, 200, 300) + c.expected(positions[v])) << v;
    }
}

TEST(DenseDeformationDisplacementTest, VoxelsOutsideTheFieldTakeItsNearestEdgeVoxel)
{
    // The field's displacement along x is 10·(its voxel's x); the accumulator lies far in +x.
    auto field = vectorImage<float>(Eigen::Vector3i(3, 2, 2), Eigen::Vector3d::Zero(),
                                    [](std::size_t v) { return Eigen::Vector3d(10.0 * double(v % 3), 0, 0); });
    auto accumulator =
        vectorImage<float>(kGrid, Eigen::Vector3d(500, 0, 0), [](std::size_t) { return Eigen::Vector3d::Zero(); });
    const ScaledIso3 identity;
    accumulateDenseDeformation(*accumulator, identity, identity, identity, *field);
    // The field is 3 voxels wide, so its last column has x = 2 and holds 10 · 2 = 20.
    for (const Eigen::Vector3d& d : vectorsOf(*accumulator))
        ASSERT_EQ(d, Eigen::Vector3d(20, 0, 0));
}

TEST(DenseDeformationDisplacementTest, VoxelsOfWeightZeroKeepTheirValue)
{
    // Each voxel starts with its own index in x, so a value written to the wrong voxel would show.
    auto accumulator = vectorImage<float>(kGrid, Eigen::Vector3d::Zero(), [](std::size_t v) {
        return Eigen::Vector3d(double(v), 1, 2);
    });
    auto weights = TestImages::makeImage<float>(ImageDescriptor(PixelType::Float, kGrid, 1),
                                                [](std::size_t v) { return v % 2 ? 0.5 : 0.0; });
    auto field = constantField<float>(Eigen::Vector3d(4, 8, -2));
    // Owns the wrapper and has to outlive the call below, which gets just a raw pointer.
    const auto weight = internal::makePolyWrapper(Array<SharedImage>(*weights));
    const ScaledIso3 identity;
    accumulateDenseDeformation(*accumulator, identity, identity, identity, *field, weight.get());
    const std::vector<Eigen::Vector3d> result = vectorsOf(*accumulator);
    // Odd voxels have weight 0.5 and gain half of (4, 8, −2), that is (2, 4, −1); even ones must
    // stay as they were.
    for (std::size_t v = 0; v < result.size(); ++v)
        ASSERT_EQ(result[v], Eigen::Vector3d(double(v), 1, 2) + (v % 2 ? Eigen::Vector3d(2, 4, -1) : Eigen::Vector3d::Zero()))
            << v;
}

TEST(DenseDeformationDisplacementTest, EveryElementTypeComputesTheSameDisplacement)
{
    const ScaledIso3 identity;
    for (PixelType type : {PixelType::Byte, PixelType::UnsignedByte, PixelType::Short, PixelType::UnsignedShort,
                           PixelType::Int, PixelType::UnsignedInt, PixelType::Float, PixelType::Double})
    {
        SCOPED_TRACE(int(type));
        internal::visitElementType(type, [&]<class T>() {
            auto accumulator = vectorImage<T>(kGrid, Eigen::Vector3d(0.5, 0.5, 0.5),
                                              [](std::size_t) { return Eigen::Vector3d(10, 20, 30); });
            auto field = constantField<T>(Eigen::Vector3d(1, 2, 3));
            accumulateDenseDeformation(*accumulator, identity, identity, identity, *field);
            const std::vector<T> values = TestImages::values<T>(*accumulator);
            // Expected are 10 + 1, 20 + 2 and 30 + 3, small enough for a signed byte too. EXPECT
            // is used because gtest's ASSERT macros need a function returning void, and this
            // lambda returns bool.
            for (std::size_t i = 0; i < values.size(); ++i)
                EXPECT_EQ(values[i], T(11 + 11 * (i % 3))) << i;
            return true;
        });
    }
}

TEST(DenseDeformationDisplacementTest, TheExpressionIsOneThreeChannelImageCappedAtPreferGpu)
{
    const ScaledIso3 identity;
    auto accumulator = vectorImage<float>(kGrid, Eigen::Vector3d::Zero(), [](std::size_t) { return Eigen::Vector3d::Zero(); });
    auto floatField = constantField<float>(Eigen::Vector3d::Ones());
    auto doubleField = constantField<double>(Eigen::Vector3d::Ones());
    const auto onFloats = denseDeformationDisplacement(*accumulator, identity, identity, identity, *floatField);
    EXPECT_EQ(onFloats.deviceStrategy(), DeviceStrategy::PreferGpu);
    EXPECT_EQ(onFloats.numImgs(), 1);
    EXPECT_EQ(onFloats.imgDesc().channels, 3);
    EXPECT_EQ(onFloats.imgDesc().dimensions(), kGrid);
    // One double image is enough to keep the tree on the CPU, though the accumulator is float.
    const auto onDoubles = denseDeformationDisplacement(*accumulator, identity, identity, identity, *doubleField);
    EXPECT_EQ(onDoubles.deviceStrategy(), DeviceStrategy::CpuOnly);

    // Wrapped, it keeps its stored strategy in the form of every frame.
    const internal::PolyWrapper<DenseDeformationDisplacement> wrapped(onFloats);
    EXPECT_EQ(wrapped.exprType(), 1);
    const auto frame = wrapped.convertToSharedImgExpr(2);
    // The cast to a reference throws std::bad_cast if the frame's form has another type, which
    // fails the test.
    EXPECT_EQ(dynamic_cast<const internal::PolyWrapper<DenseDeformationDisplacement>&>(*frame).expression().storedStrategy(),
              DeviceStrategy::PreferGpu);
    EXPECT_EQ(wrapped.evalString(false), onFloats.wrapped().evalString(false));
    // Image sets are not written.
    SharedImageSet set;
    set.add(accumulator);
    Array<SharedImageSet> frames(set);
    // A marker that differs from the field's displacement of 1, so a write by evalImpl would show.
    TestImages::elements<float>(*accumulator)[0] = 5.0f;
    wrapped.evalImpl(frames);
    EXPECT_EQ(TestImages::elements<float>(*accumulator)[0], 5.0f);
}
