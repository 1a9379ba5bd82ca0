// Label painting: select(resample(M) > 0.5, label, L) into a label image, stored by the
// engine's rule (low-bit wrap of 8-bit stores, halves away from zero), the mask carried from its
// own grid by the nearest voxel and clamped to its edge; GPU and CPU paths agree.
#include "tests/imagemath/DataPlacement.h"
#include "tests/imagemath/GpuComparison.h"
#include "tests/imagemath/TestImages.h"
#include "imagemath/DeviceStrategyWrapperTpl.h"
#include "imagemath/LabelPainting.h"
#include "imagemath/MaskReach.h"
#include "platform/core/ScopedLogCapture.h"
#include "platform/gl/Program.h"
#include "platform/imagemath/TagAndAssignNamesHelper.h"
#include "tests/support/SpecialValues.h"

#include <gtest/gtest.h>

#include <Eigen/Geometry>

#include <functional>
#include <limits>
#include <vector>

using namespace Revududu;
using namespace Revududu::ImageMath;
using Testing::glAvailable;
using Revududu::Testing::notANumber;

namespace
{
std::shared_ptr<SharedImage> filled(PixelType type, const Eigen::Vector3i& dims, int channels, double value,
                                    double shift = 0.0, double scale = 1.0)
{
    ImageDescriptor d(type, dims, channels);
    d.shift = shift;
    d.scale = scale;
    return Testing::filledImage(d, value);
}
}    // namespace

TEST(LabelPaintingTest, PaintsWhereTheMaskExceedsOneHalfAndStoresByTheTargetsRule)
{
    struct Case
    {
        const char* what;
        PixelType type;
        double mask, label, shift, scale, before, expected;
    };
    const Case cases[] = {
        {"exactly one half", PixelType::Float, 0.5, 3, 0, 1, 7, 7},
        {"just above one half", PixelType::Float, 0.5000001, 3, 0, 1, 7, 3},
        {"NaN", PixelType::Float, notANumber, 3, 0, 1, 7, 7},
        {"label 3", PixelType::UnsignedByte, 1, 3, 0, 1, 9, 3},
        {"300 keeps its low bits", PixelType::UnsignedByte, 1, 300, 0, 1, 0, 44},
        {"-1 keeps its low bits", PixelType::UnsignedByte, 1, -1, 0, 1, 0, 255},
        {"scale 2", PixelType::UnsignedByte, 2, 3, 0, 2, 0, 6},
        {"shift 10", PixelType::UnsignedByte, 1, 3, 10, 1, 0, 13},
        {"5 at scale 0.5", PixelType::UnsignedShort, 2, 5, 0, 0.5, 0, 3},
        {"-5 at scale 0.5", PixelType::Short, 2, -5, 0, 0.5, 0, -3},
        {"label 3 beside a kept 4 at scale 2", PixelType::UnsignedByte, 1, 3, 0, 2, 8, 6},
        {"float", PixelType::Float, 1, 123457, 0, 1, 0, 123457},
        {"double", PixelType::Double, 1, -98765, 0, 1, 0, -98765},
    };
    for (const Case& c : cases)
    {
        SCOPED_TRACE(c.what);
        // The mask shares the label image's type and intensity mapping, so it reads back the
        // values written here: the case's on either side of a 0, whose voxel keeps its value.
        const double on = (c.mask + c.shift) * c.scale;
        const double off = c.shift * c.scale;
        const auto mask = TestImages::storedRow(c.type, {on, off, on}, c.shift, c.scale);
        const auto labels = TestImages::storedRow(c.type, {c.before, c.before, c.before}, c.shift, c.scale);
        paintLabel(*labels, *mask, int(c.label));
        EXPECT_EQ(TestImages::storedValues(*labels), (std::vector<double>{c.expected, c.before, c.expected}));
    }
}

TEST(LabelPaintingTest, AMaskOnAnotherGridGivesEachVoxelItsNearestMaskVoxelAndItsBorderBeyond)
{
    // M: two voxels of 4 mm along x, 0 then 1, its centres at x = −1 and 3 after a 1 mm shift.
    ImageDescriptor md(PixelType::UnsignedByte, Eigen::Vector3i(2, 1, 1), 1);
    md.spacing = Eigen::Vector3d(4, 1, 1);
    auto mask = TestImages::makeImage<unsigned char>(md, [](std::size_t i) { return i; });
    Eigen::Matrix4d shifted = Eigen::Matrix4d::Identity();
    shifted(0, 3) = 1.0;
    mask->setMatrixToWorld(shifted);
    // L: 12 voxels of 1 mm, centres at −5.5 … 5.5. M's continuous index is (x − 1 + 2) / 4:
    // at least one half from x = 1 on, so the centres 1.5 … 5.5 are painted, those beyond M's
    // extent (x > 5) from its border voxel.
    auto labels = TestImages::makeImage<unsigned char>(Eigen::Vector3i(12, 1, 1));
    paintLabel(*labels, *mask, 4);
    EXPECT_EQ(TestImages::values<unsigned char>(*labels),
              (std::vector<unsigned char>{0, 0, 0, 0, 0, 0, 0, 4, 4, 4, 4, 4}));

    // A mask of one voxel decides every voxel by its own value.
    for (unsigned char value : {0, 1})
    {
        auto single = TestImages::makeImage<unsigned char>(Eigen::Vector3i(1, 1, 1));
        TestImages::elements<unsigned char>(*single)[0] = value;
        auto target = TestImages::makeImage<unsigned char>(Eigen::Vector3i(5, 4, 3));
        paintLabel(*target, *single, 8);
        for (unsigned char v : TestImages::values<unsigned char>(*target))
            EXPECT_EQ(v, value ? 8 : 0);
    }
}

TEST(LabelPaintingTest, EveryChannelIsPaintedFromTheMasksChannelZero)
{
    ImageDescriptor md(PixelType::UnsignedByte, Eigen::Vector3i(2, 1, 1), 2);
    // Voxel 0: channel 0 off, channel 1 on; voxel 1: channel 0 on, channel 1 off.
    auto mask = TestImages::makeImage<unsigned char>(md, [](std::size_t i) { return i == 1 || i == 2; });
    auto labels = TestImages::makeImage<unsigned char>(ImageDescriptor(PixelType::UnsignedByte, md.dimensions(), 3),
                                                       [](std::size_t i) { return 10 + i; });
    paintLabel(*labels, *mask, 2);
    EXPECT_EQ(TestImages::values<unsigned char>(*labels), (std::vector<unsigned char>{10, 11, 12, 2, 2, 2}));
}

TEST(LabelPaintingTest, SerialAndSliceParallelLoopsAgreeWithTheGpu)
{
    // An oblique mask of other spacing over label images of 8 slices (serial) and 9 (parallel).
    ImageDescriptor md(PixelType::UnsignedByte, Eigen::Vector3i(7, 6, 5), 1);
    md.spacing = Eigen::Vector3d(1.7, 1.3, 2.1);
    auto mask = TestImages::makeImage<unsigned char>(md, [](std::size_t i) { return (i * 7919) % 3 == 0; });
    Eigen::Matrix4d turned = Eigen::Matrix4d::Identity();
    turned.topLeftCorner<3, 3>() = Eigen::AngleAxisd(0.5, Eigen::Vector3d(1, 2, 2).normalized()).toRotationMatrix();
    turned.block<3, 1>(0, 3) = Eigen::Vector3d(0.4, -0.3, 0.2);
    mask->setMatrixToWorld(turned);

    for (int depth : {8, 9})
    {
        SCOPED_TRACE(depth);
        const ImageDescriptor d(PixelType::UnsignedByte, Eigen::Vector3i(10, 9, depth), 1);
        const auto initial = [](std::size_t i) { return i % 5; };
        auto loop = TestImages::makeImage<unsigned char>(d, initial);
        ImageMath::Array<SharedImage>{*loop} =
            internal::DeviceStrategyWrapperTpl(labelPaintingExpression(*loop, *mask, 6), DeviceStrategy::CpuOnly);
        // The reference: the expression's typed form voxel by voxel.
        auto reference = TestImages::makeImage<unsigned char>(d, initial);
        Testing::assignOnCpu<unsigned char>(*reference, labelPaintingExpression(*reference, *mask, 6));
        EXPECT_EQ(TestImages::values<unsigned char>(*loop), TestImages::values<unsigned char>(*reference));
        const auto painted = TestImages::values<unsigned char>(*loop);
        EXPECT_GT(std::count(painted.begin(), painted.end(), 6), 20);

        auto gpu = TestImages::makeImage<unsigned char>(d, initial);
        EXPECT_EQ(Testing::assignOnGpu(*gpu, labelPaintingExpression(*gpu, *mask, 6)), glAvailable());
        if (glAvailable())
            Testing::expectSameValues(*gpu, *reference);
    }
}

TEST(LabelPaintingTest, AMaskOfAnotherElementTypeOrWithoutVoxelsIsRefusedOnEveryPath)
{
    ScopedLogCapture log;
    const auto labels = filled(PixelType::UnsignedByte, Eigen::Vector3i(3, 3, 3), 1, 5);
    const auto floatMask = filled(PixelType::Float, Eigen::Vector3i(3, 3, 3), 1, 1);
    paintLabel(*labels, *floatMask, 9);
    const auto empty = filled(PixelType::UnsignedByte, Eigen::Vector3i(0, 0, 0), 1, 1);
    paintLabel(*labels, *empty, 9);
    for (double v : TestImages::storedValues(*labels))
        EXPECT_EQ(v, 5);
    EXPECT_EQ(labels->memRevision(), 0u);
    EXPECT_EQ(log.messages(Log::Warning).size(), 2u);
}

TEST(LabelPaintingTest, TheLabelIsAFloatUniformNamedScalarfOwnedOnce)
{
    const auto labels = filled(PixelType::UnsignedByte, Eigen::Vector3i(2, 2, 2), 1, 0);
    const auto mask = filled(PixelType::UnsignedByte, Eigen::Vector3i(2, 2, 2), 1, 1);
    const LabelPaintingExpression first = labelPaintingExpression(*labels, *mask, 7);
    const LabelPaintingExpression second = labelPaintingExpression(*labels, *mask, 8);
    internal::TaggingMap tags;
    internal::CounterMap counters;
    first.whenTrue().tagAndAssignNames(tags, counters, "a_");
    second.whenTrue().tagAndAssignNames(tags, counters, "a_");
    EXPECT_EQ(first.whenTrue().glslName(), "a_scalarf0");
    EXPECT_EQ(second.whenTrue().glslName(), "a_scalarf1");
    std::string declarations;
    first.whenTrue().getUniformDefinitionList(declarations, {}, "");
    EXPECT_EQ(declarations, "uniform float a_scalarf0;\n");
    GL::Program program;
    EXPECT_TRUE(second.whenTrue().setArguments(program, {}, "b_"));
    EXPECT_EQ(program.argument<float>("b_scalarf1"), 8.0f);

    // Met again in the pass, the constant takes the owner's name and uploads nothing.
    first.whenTrue().tagAndAssignNames(tags, counters, "a_");
    EXPECT_FALSE(first.whenTrue().ownsUniform());
    GL::Program untouched;
    EXPECT_FALSE(first.whenTrue().setArguments(untouched, {}, "b_"));
    EXPECT_TRUE(untouched.arguments().empty());
    EXPECT_EQ(first.deviceStrategy(), DeviceStrategy::FollowData);
}

TEST(LabelPaintingTest, PaintingOnlyTheMasksReachGivesTheWholeMapsResult)
{
    // Oblique masks of other spacing placed about a 24 × 20 × 18 map: well inside it, reaching
    // past its faces, with only an edge voxel of the mask on (which paints on to the map's
    // faces), outside the map, and all off. Each painting must equal the expression evaluated
    // over the whole map, on a map held in memory and on one with a GPU copy.
    struct Placement
    {
        const char* what;
        Eigen::Vector3d offset;
        std::function<bool(const Eigen::Vector3i&)> on;
    };
    const Eigen::Vector3i maskDims(9, 7, 6);
    const auto interior = [&](const Eigen::Vector3i& k) {
        return (k.array() > 0).all() && (k.array() < maskDims.array() - 1).all() && (k.sum() % 3 != 0);
    };
    const Placement placements[] = {
        {"inside", Eigen::Vector3d(1.5, -0.7, 0.3), interior},
        {"past the map's faces", Eigen::Vector3d(14, 11, -9), interior},
        {"an edge voxel on", Eigen::Vector3d(-2, 1, 2), [](const Eigen::Vector3i& k) { return k == Eigen::Vector3i(8, 3, 0); }},
        {"outside the map", Eigen::Vector3d(80, 0, 0), interior},
        {"all off", Eigen::Vector3d::Zero(), [](const Eigen::Vector3i&) { return false; }},
    };
    ImageDescriptor md(PixelType::UnsignedByte, maskDims, 1);
    md.spacing = Eigen::Vector3d(1.6, 1.3, 2.2);
    const ImageDescriptor d(PixelType::UnsignedByte, Eigen::Vector3i(24, 20, 18), 1);
    const auto initial = [](std::size_t i) { return i % 4; };
    for (const Placement& p : placements)
    {
        SCOPED_TRACE(p.what);
        // The map in memory or with a GPU copy.
        Testing::forEachPlacement([&](const Testing::DataPlacement& placement) {
            auto mask = TestImages::makeImage<unsigned char>(md, [&](std::size_t i) {
                return p.on(Eigen::Vector3i(int(i % 9), int(i / 9 % 7), int(i / 63)));
            });
            Eigen::Matrix4d pose = Eigen::Matrix4d::Identity();
            pose.topLeftCorner<3, 3>() = Eigen::AngleAxisd(0.6, Eigen::Vector3d(2, -1, 2).normalized()).toRotationMatrix();
            pose.block<3, 1>(0, 3) = p.offset;
            mask->setMatrixToWorld(pose);

            auto labels = placement.place(TestImages::makeImage<unsigned char>(d, initial));
            paintLabel(*labels, *mask, 9);
            auto reference = TestImages::makeImage<unsigned char>(d, initial);
            Testing::assignOnCpu<unsigned char>(*reference, labelPaintingExpression(*reference, *mask, 9));
            EXPECT_EQ(TestImages::values<unsigned char>(*labels), TestImages::values<unsigned char>(*reference));
        });
    }
}

TEST(LabelPaintingTest, TheMasksReachBoundsItsVoxelsAboveOneHalfUnlessTheyTouchItsEdge)
{
    // A 6³ mask of 1 mm on a 40³ map of 1 mm, placed so that mask voxel k lies on map voxel
    // k + 10; voxels 1 … 4 on every axis are on.
    const Eigen::Vector3i maskDims = Eigen::Vector3i::Constant(6);
    const ImageDescriptorWorld map(ImageDescriptor(PixelType::UnsignedByte, Eigen::Vector3i::Constant(40), 1),
                                   Eigen::Matrix4d::Identity());
    const auto reachOf = [&](const std::function<bool(const Eigen::Vector3i&)>& on) {
        auto mask = TestImages::makeImage<unsigned char>(ImageDescriptor(PixelType::UnsignedByte, maskDims, 1),
                                                         [&](std::size_t i) {
                                                             return on(Eigen::Vector3i(int(i % 6), int(i / 6 % 6), int(i / 36)));
                                                         });
        Eigen::Matrix4d pose = Eigen::Matrix4d::Identity();
        pose.block<3, 1>(0, 3) = Eigen::Vector3d::Constant(10 + 2.5 - 19.5);
        mask->setMatrixToWorld(pose);
        return maskReach(*mask, map, 0.5);
    };
    const VoxelRegion inner = reachOf([](const Eigen::Vector3i& k) { return (k.array() >= 1).all() && (k.array() <= 4).all(); });
    // Map voxels 11 … 14, and a voxel to spare on either side.
    EXPECT_EQ(inner.first, Eigen::Vector3i::Constant(10));
    EXPECT_EQ(inner.size, Eigen::Vector3i::Constant(6));

    // Mask voxel x = 5 lies on the mask's edge: it is read for every map voxel beyond it.
    const VoxelRegion edge = reachOf([](const Eigen::Vector3i& k) { return k == Eigen::Vector3i(5, 2, 2); });
    EXPECT_EQ(edge.first, Eigen::Vector3i(14, 11, 11));
    EXPECT_EQ(edge.size, Eigen::Vector3i(26, 3, 3));

    EXPECT_TRUE(reachOf([](const Eigen::Vector3i&) { return false; }).isEmpty());
}
