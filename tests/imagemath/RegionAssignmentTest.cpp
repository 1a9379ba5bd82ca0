// Assignments restricted to a region of the target: only the region's voxels are evaluated and
// written, by the CPU loop (serial and slice-parallel; voxel by voxel, element by element, fills
// and copies) and by the GPU evaluator; every other element keeps its value. And where an
// assignment runs at all: a tree that follows its data stays on the CPU for images held only in
// memory and goes to the GPU where its target or a leaf's image has a GPU copy, as it does after
// a GPU evaluation wrote that image.
#include "imagemath/Array.h"
#include "imagemath/DeviceStrategyWrapperTpl.h"
#include "imagemath/Operators.h"
#include "imagemath/Scalar.h"

#include "tests/imagemath/GpuComparison.h"
#include "tests/imagemath/TestImages.h"

#include <gtest/gtest.h>

#include <array>
#include <functional>

using namespace Revududu;
using namespace Revududu::ImageMath;
using Testing::glAvailable;

namespace
{
const Eigen::Vector3i regionTestGrid(11, 10, 12);

double regionTestInitial(std::size_t i)
{
    return double(i % 7);
}

bool voxelInRegion(const VoxelRegion& region, int x, int y, int z)
{
    const Eigen::Array3i p(x, y, z);
    return (p >= region.first.array()).all() && (p < (region.first + region.size).array()).all();
}

/// Expects element i of `image` to be inside(i) in the region's voxels and its initial value
/// elsewhere.
void expectOnlyRegionWritten(SharedImage& image, const VoxelRegion& region, const std::function<double(std::size_t)>& inside)
{
    const ImageDescriptor d = image.descriptor();
    const std::vector<double> stored = TestImages::storedValues(image);
    std::size_t i = 0;
    for (int z = 0; z < d.slices; ++z)
        for (int y = 0; y < d.height; ++y)
            for (int x = 0; x < d.width; ++x)
                for (int c = 0; c < d.channels; ++c, ++i)
                    ASSERT_EQ(stored[i], voxelInRegion(region, x, y, z) ? inside(i) : regionTestInitial(i))
                        << x << " " << y << " " << z << " channel " << c;
}

struct NamedRegion
{
    const char* what;
    VoxelRegion region;
};

const NamedRegion testRegions[] = {
    {"the whole grid", VoxelRegion::whole(regionTestGrid)},
    {"an interior box of 9 slices (slice-parallel)", {{1, 2, 1}, {7, 5, 9}}},
    {"a thin slab (serial)", {{0, 3, 4}, {11, 1, 2}}},
    {"whole slices", {{0, 0, 2}, {11, 10, 9}}},
    {"the last voxel", {{10, 9, 11}, {1, 1, 1}}},
};
}    // namespace

TEST(RegionAssignmentTest, TheCpuLoopWritesTheRegionsVoxelsAlone)
{
    // 1 and 3 channels go voxel by voxel, 20 element by element.
    for (int channels : {1, 3, 20})
        for (const NamedRegion& r : testRegions)
        {
            SCOPED_TRACE(testing::Message() << r.what << ", " << channels << " channels");
            const ImageDescriptor d(PixelType::Float, regionTestGrid, channels);
            auto source = TestImages::makeImage<float>(d, [](std::size_t i) { return 100.0 + double(i); });
            auto image = TestImages::makeImage<float>(d, regionTestInitial);

            Array<SharedImage>(*image).assign(Array<SharedImage>(*image) * 2.0 + 1.0, r.region);
            expectOnlyRegionWritten(*image, r.region, [](std::size_t i) { return regionTestInitial(i) * 2.0 + 1.0; });
            EXPECT_EQ(image->memRevision(), 1u);

            // A constant (filled by pattern over whole slices) and a copy (moved in blocks).
            image = TestImages::makeImage<float>(d, regionTestInitial);
            Array<SharedImage>(*image).assign(Scalar<double>(-4.0), r.region);
            expectOnlyRegionWritten(*image, r.region, [](std::size_t) { return -4.0; });
            image = TestImages::makeImage<float>(d, regionTestInitial);
            Array<SharedImage>(*image).assign(Array<SharedImage>(*source), r.region);
            expectOnlyRegionWritten(*image, r.region, [](std::size_t i) { return 100.0 + double(i); });
        }
}

TEST(RegionAssignmentTest, TheGpuEvaluatorWritesTheRegionsVoxelsAloneAndLeavesSmallRegionsToTheCpu)
{
    // Its leaves go to the GPU whole: it declines regions of less than an eighth of the grid.
    for (int channels : {1, 3})
        for (const NamedRegion& r : testRegions)
        {
            SCOPED_TRACE(testing::Message() << r.what << ", " << channels << " channels");
            const ImageDescriptor d(PixelType::UnsignedByte, regionTestGrid, channels);
            auto image = TestImages::makeImage<unsigned char>(d, regionTestInitial);
            image->gl();
            Array<SharedImage> leaf(*image);
            const bool large = r.region.voxels() * 8 >= std::size_t(regionTestGrid.prod());
            const bool evaluated = leaf.assignGl(Array<SharedImage>(*image) * 3.0 + 2.0, r.region);
            ASSERT_EQ(evaluated, glAvailable() && large);
            expectOnlyRegionWritten(*image, evaluated ? r.region : VoxelRegion{},
                                    [](std::size_t i) { return regionTestInitial(i) * 3.0 + 2.0; });
        }
}

TEST(RegionAssignmentTest, AnEmptyRegionOrOneBeyondTheGridWritesNothing)
{
    const VoxelRegion regions[] = {
        {{2, 2, 2}, {0, 3, 3}},
        {{-1, 0, 0}, {2, 2, 2}},
        {{0, 0, 11}, {11, 10, 2}},
    };
    for (const VoxelRegion& region : regions)
    {
        SCOPED_TRACE(testing::Message() << region.first.transpose() << " size " << region.size.transpose());
        auto image = TestImages::makeImage<float>(ImageDescriptor(PixelType::Float, regionTestGrid, 1), regionTestInitial);
        Array<SharedImage> leaf(*image);
        EXPECT_FALSE(leaf.assignGl(Array<SharedImage>(*image) + 1.0, region));
        leaf.assign(Array<SharedImage>(*image) + 1.0, region);
        expectOnlyRegionWritten(*image, VoxelRegion{}, {});
        EXPECT_EQ(image->memRevision(), 0u);
    }
}

TEST(RegionAssignmentTest, TheGpuEvaluatesWhatTheStrategySendsThereOrWhereTheDataAlreadyAre)
{
    // (v · 1e−8 + 1) − 1 tells the devices apart: the CPU computes in double precision and keeps
    // v · 1e−8, the GPU in single precision, where 1 + 5e−8 rounds to 1.
    const auto tellTale = [](SharedImage& image) { return Array<SharedImage>(image) * 1e-8 + 1.0 - 1.0; };
    const ImageDescriptor d(PixelType::Float, Eigen::Vector3i(4, 1, 1), 1);
    const auto fives = [](std::size_t) { return 5.0; };
    // Per strategy, whether the GPU evaluates the tree when nothing has a GPU copy, when the
    // target has one, and when the image its leaf reads has one.
    const char* const copies[] = {"nothing", "the target", "the leaf's image"};
    const struct
    {
        DeviceStrategy strategy;
        std::array<bool, 3> onGpu;
    } cases[] = {
        {DeviceStrategy::CpuOnly, {false, false, false}},
        {DeviceStrategy::PreferGpu, {true, true, true}},
        {DeviceStrategy::FollowData, {false, true, true}},
    };
    for (const auto& c : cases)
        for (std::size_t copy = 0; copy < 3; ++copy)
        {
            SCOPED_TRACE(testing::Message() << "strategy " << int(c.strategy) << ", GPU copy of " << copies[copy]);
            auto target = TestImages::makeImage<float>(d, [](std::size_t) { return 0.0; });
            auto source = TestImages::makeImage<float>(d, fives);
            if (copy == 1)
                target->gl();
            if (copy == 2)
                source->gl();
            Array<SharedImage>{*target} = internal::DeviceStrategyWrapperTpl(tellTale(*source), c.strategy);
            for (float v : TestImages::values<float>(*target))
                EXPECT_NEAR(v, c.onGpu[copy] && glAvailable() ? 0.0 : 5e-8, 1e-12);
        }

    // A tree that reads the image it writes, held only in memory, stays on the CPU.
    auto inMemory = TestImages::makeImage<float>(d, fives);
    Array<SharedImage>{*inMemory} = tellTale(*inMemory);
    for (float v : TestImages::values<float>(*inMemory))
        EXPECT_NEAR(v, 5e-8, 1e-12);
    EXPECT_FALSE(inMemory->hasGl());
}

TEST(RegionAssignmentTest, AGpuResultStaysOnTheGpuAndTheTreesThatReadItFollowIt)
{
    const ImageDescriptor d(PixelType::Float, Eigen::Vector3i(4, 1, 1), 1);
    auto source = TestImages::makeImage<float>(d, [](std::size_t i) { return 0.5 * double(i) + 0.5; });
    auto result = TestImages::makeImage<float>(d, [](std::size_t) { return 0.0; });
    Array<SharedImage>{*result} =
        internal::DeviceStrategyWrapperTpl(Array<SharedImage>(*source) * 2.0, DeviceStrategy::PreferGpu);
    // Both copies hold the result, and the memory copy was announced as changed once.
    EXPECT_EQ(TestImages::values<float>(*result), (std::vector<float>{1, 2, 3, 4}));
    EXPECT_EQ(result->memRevision(), 1u);
    EXPECT_EQ(Testing::gpuCopyHoldsTheMemoryCopy(*result), glAvailable());

    // The next step follows its data, the result, onto the GPU (in single precision 1 + 4e−8
    // is 1).
    auto next = TestImages::makeImage<float>(d, [](std::size_t) { return 0.0; });
    Array<SharedImage>{*next} = Array<SharedImage>(*result) * 1e-8 + 1.0 - 1.0;
    const std::vector<float> values = TestImages::values<float>(*next);
    for (std::size_t i = 0; i < values.size(); ++i)
        EXPECT_NEAR(values[i], glAvailable() ? 0.0 : double(i + 1) * 1e-8, 1e-12) << i;

    // Written on the CPU afterwards, the memory copy is the newer one again: the GPU copy is
    // refreshed from it when asked for.
    Array<SharedImage>{*result} =
        internal::DeviceStrategyWrapperTpl(Array<SharedImage>(*source) + 1.0, DeviceStrategy::CpuOnly);
    EXPECT_FALSE(Testing::gpuCopyHoldsTheMemoryCopy(*result));
    result->gl();
    EXPECT_EQ(Testing::gpuCopyHoldsTheMemoryCopy(*result), glAvailable());
    EXPECT_EQ(TestImages::values<float>(*result), (std::vector<float>{1.5, 2, 2.5, 3}));
}
