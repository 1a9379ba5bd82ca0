/*
 * Checks the masks of the connected components algorithm against blobs laid out by hand and
 * against labels found by breadth-first search. A test fills a flat vector addressed through
 * `Grid`, wraps it with `imageOf`, and passes the set to `run`, which returns the mask set or
 * null. `maskOf` then gives the raw mask, where 1 marks a voxel of a kept component. Multi-channel
 * values and masks are interleaved, so a voxel index has to be multiplied by the channel count.
 */
#include "platform/algorithms/ConnectedComponentsAlgorithm.h"

#include "platform/core/ScopedLogCapture.h"
#include "platform/image/SharedImageSet.h"
#include "platform/image/TypedImage.h"
#include "tests/platform/algorithms/SampledTestImages.h"

#include <gtest/gtest.h>
#include <omp.h>

#include <algorithm>
#include <deque>
#include <random>

namespace Revududu
{
namespace
{
// x varies fastest, then y, then z, as in the image memory: in an 8×8×8 grid (2, 1, 1) is element
// (1 · 8 + 1) · 8 + 2 = 74. `index` does no bounds check, so callers test coordinates first.
struct Grid
{
    Eigen::Vector3i dims;
    std::size_t index(int x, int y, int z) const { return std::size_t((z * dims.y() + y) * dims.x() + x); }
    std::size_t voxels() const { return std::size_t(dims.prod()); }
};

// `values` holds the stored numbers, before the shift is applied, with the channels of a voxel
// side by side. It must not have more elements than voxels times channels, as the copy runs over
// its whole length.
template <class T>
std::shared_ptr<SharedImage> imageOf(const Grid& grid, const std::vector<T>& values, int channels = 1,
                                     double shift = 0.0, const Eigen::Matrix4d& toWorld = Eigen::Matrix4d::Identity())
{
    ImageDescriptor d(Utils::pixelTypeId<T>(), grid.dims, channels);
    // The spacing differs along each axis, so a mask with swapped axes would fail the spacing
    // comparison.
    d.setSpacing({0.8, 1.0, 1.2}, true);
    d.shift = shift;
    auto mem = std::make_shared<TypedImage<T>>(d);
    std::copy(values.begin(), values.end(), mem->pointer());
    return std::make_shared<SharedImage>(std::move(mem), Eigen::Matrix4d(toWorld.inverse()));
}

// Builds a fresh algorithm on each call, so one image set can be run again with other settings.
// The output is moved out and outlives the local algorithm.
std::unique_ptr<SharedImageSet> run(SharedImageSet& set, float threshold, int kept, bool full)
{
    ConnectedComponentsAlgorithm components(set);
    components.threshold.setValue(threshold);
    components.componentsKept.setValue(kept);
    components.fullConnectivity.setValue(full);
    components.compute();
    std::vector<std::unique_ptr<SharedImageSet>> out = components.takeOutput().extractAll<SharedImageSet>();
    // Ties the status to the output: no output must come with Error, any output with Success.
    // Callers therefore need to look at the pointer alone.
    EXPECT_EQ(components.status(), out.empty() ? Algorithm::Error : Algorithm::Success);
    return out.empty() ? nullptr : std::move(out[0]);
}

// The pointer is borrowed from the set and is valid while the set keeps the image.
const unsigned char* maskOf(const SharedImageSet& set, int index = 0)
{
    return dynamic_cast<const TypedImage<unsigned char>*>(set.get(index)->mem())->pointer();
}

/// Sizes of the components, by breadth-first search: the reference for the labelling.
std::vector<std::size_t> componentOf(const Grid& grid, const std::vector<unsigned char>& foreground, bool full,
                                     std::vector<std::size_t>& sizes)
{
    // SIZE_MAX means not labelled yet; background voxels keep it to the end. Other labels are
    // indices into `sizes`.
    std::vector<std::size_t> label(grid.voxels(), SIZE_MAX);
    for (int z = 0; z < grid.dims.z(); ++z)
        for (int y = 0; y < grid.dims.y(); ++y)
            for (int x = 0; x < grid.dims.x(); ++x)
            {
                if (!foreground[grid.index(x, y, z)] || label[grid.index(x, y, z)] != SIZE_MAX)
                    continue;
                const std::size_t id = sizes.size();
                sizes.push_back(0);
                std::deque<Eigen::Vector3i> queue{{x, y, z}};
                // A voxel is labelled when it enters the queue, not when it leaves. Otherwise
                // several neighbours could queue it and `sizes` would count it more than once.
                label[grid.index(x, y, z)] = id;
                while (!queue.empty())
                {
                    const Eigen::Vector3i v = queue.front();
                    queue.pop_front();
                    ++sizes[id];
                    for (int dz = -1; dz <= 1; ++dz)
                        for (int dy = -1; dy <= 1; ++dy)
                            for (int dx = -1; dx <= 1; ++dx)
                            {
                                const Eigen::Vector3i n = v + Eigen::Vector3i(dx, dy, dz);
                                // Counts the axes along which the neighbour differs: 1 is a shared
                                // face, 2 an edge, 3 a corner. Without full connectivity just the
                                // six face neighbours remain.
                                const int steps = std::abs(dx) + std::abs(dy) + std::abs(dz);
                                if (steps == 0 || (!full && steps > 1) || (n.array() < 0).any() ||
                                    (n.array() >= grid.dims.array()).any())
                                    continue;
                                // Safe to compute only after the bounds test: in an 8-wide grid
                                // (-1, 1, 0) would give 7, the voxel (7, 0, 0) at the far end of
                                // the previous row.
                                const std::size_t i = grid.index(n.x(), n.y(), n.z());
                                if (foreground[i] && label[i] == SIZE_MAX)
                                {
                                    label[i] = id;
                                    queue.push_back(n);
                                }
                            }
                }
            }
    return label;
}

TEST(ConnectedComponentsAlgorithm, KeepsTheLargerOfTwoBlobsInEveryChannel)
{
    const Grid grid{{20, 12, 10}};
    std::vector<float> values(grid.voxels() * 2, 0.0f);
    auto set = [&](int x, int y, int z, float v) {
        values[grid.index(x, y, z) * 2] = v;
        values[grid.index(x, y, z) * 2 + 1] = -7.0f;    // only channel 0 decides
    };
    // 30 voxels (5×3×2) and 100 voxels (5×5×4).
    for (int z = 1; z < 3; ++z)
        for (int y = 1; y < 4; ++y)
            for (int x = 1; x < 6; ++x)
                set(x, y, z, 9.0f);
    // The larger blob has the lower value, 2 against 9, so picking a component by intensity
    // instead of size would fail.
    for (int z = 4; z < 8; ++z)
        for (int y = 5; y < 10; ++y)
            for (int x = 10; x < 15; ++x)
                set(x, y, z, 2.0f);
    const Eigen::Matrix4d pose = Testing::pose({1, 1, 0}, 0.5, {3, 2, 1});
    SharedImageSet images;
    images.add(imageOf(grid, values, 2, 0.0, pose));

    std::unique_ptr<SharedImageSet> out = run(images, 0.5f, 1, false);
    ASSERT_TRUE(out);
    ASSERT_EQ(out->size(), 1);
    const SharedImage& mask = *out->get(0);
    EXPECT_EQ(mask.descriptor().pixelType, PixelType::UnsignedByte);
    EXPECT_EQ(mask.descriptor().channels, 2);
    EXPECT_EQ(mask.descriptor().dimensions(), grid.dims);
    EXPECT_EQ(mask.descriptor().spacing, images.get(0)->descriptor().spacing);
    EXPECT_TRUE(mask.matrix().isApprox(images.get(0)->matrix()));
    std::size_t kept = 0;
    for (std::size_t i = 0; i < grid.voxels(); ++i)
    {
        // Channel 0 of the input tells the blobs apart, and both mask channels must follow it,
        // although channel 1 holds -7 in both blobs.
        const bool inLarger = values[i * 2] == 2.0f;
        EXPECT_EQ(maskOf(*out)[i * 2], inLarger);
        EXPECT_EQ(maskOf(*out)[i * 2 + 1], inLarger);
        kept += inLarger;
    }
    // `kept` counts the expected voxels, not those of the mask, and so confirms that the larger
    // blob really was set up with 100.
    EXPECT_EQ(kept, 100u);

    // Both when two are kept; only the smaller when the threshold leaves out the larger.
    out = run(images, 0.5f, 2, false);
    // 30 + 100 voxels, each marked in two channels, give 260 ones.
    EXPECT_EQ(std::count(maskOf(*out), maskOf(*out) + grid.voxels() * 2, 1), 2 * 130);
    // The threshold equals the larger blob's value. Foreground must lie strictly above it, so just
    // the blob of 9s is left.
    out = run(images, 2.0f, 1, false);
    EXPECT_EQ(std::count(maskOf(*out), maskOf(*out) + grid.voxels() * 2, 1), 2 * 30);
}

TEST(ConnectedComponentsAlgorithm, DiagonalNeighboursJoinOnlyWithFullConnectivity)
{
    // A chain of three voxels touching by corners, and a face-connected pair beside it.
    const Grid grid{{8, 8, 8}};
    std::vector<unsigned char> values(grid.voxels(), 0);
    // With full connectivity the chain is one component of 3 and beats the pair of 2. With face
    // neighbours alone it falls apart into three components of 1, and the pair wins.
    for (int k = 0; k < 3; ++k)
        values[grid.index(1 + k, 1 + k, 1 + k)] = 1;
    values[grid.index(6, 1, 1)] = values[grid.index(6, 2, 1)] = 1;
    SharedImageSet images;
    images.add(imageOf(grid, values));
    for (const bool full : {false, true})
    {
        std::unique_ptr<SharedImageSet> out = run(images, 0.0f, 1, full);
        ASSERT_TRUE(out);
        EXPECT_EQ(maskOf(*out)[grid.index(2, 2, 2)], full ? 1 : 0);
        EXPECT_EQ(maskOf(*out)[grid.index(6, 2, 1)], full ? 0 : 1);
    }
}

TEST(ConnectedComponentsAlgorithm, ThresholdReadsTheValuesTheStoredOnesStandFor)
{
    // Stored 10 with shift 5 stands for 5: foreground above 4, not above 5.
    const Grid grid{{3, 1, 1}};
    SharedImageSet images;
    images.add(imageOf<short>(grid, {10, 0, 10}, 1, 5.0));
    EXPECT_TRUE(run(images, 4.0f, 1, false));
    // Capturing starts after the first run, so it covers the run without foreground. That run ends
    // with status Error, yet must log no error message.
    ScopedLogCapture log;
    EXPECT_FALSE(run(images, 5.0f, 1, false));
    EXPECT_TRUE(log.messages(Log::Error).empty());
}

TEST(ConnectedComponentsAlgorithm, MatchesBreadthFirstSearchOnRandomMasksOverManyThreads)
{
    // The thread limit outlasts this test, so the earlier value is kept and put back at the end.
    const int threadsBefore = omp_get_max_threads();
    omp_set_num_threads(4);
    // Large enough to be labelled slab by slab.
    const Grid grid{{64, 64, 67}};
    // A fixed seed repeats the same masks from run to run, so a reported voxel can be looked at
    // again.
    std::mt19937 random(17);
    for (const double density : {0.25, 0.35})
        for (const bool full : {false, true})
        {
            std::bernoulli_distribution coin(density);
            std::vector<unsigned char> values(grid.voxels());
            for (unsigned char& v : values)
                v = coin(random);
            std::vector<std::size_t> sizes;
            const std::vector<std::size_t> label = componentOf(grid, values, full, sizes);
            std::vector<std::size_t> order(sizes.size());
            std::iota(order.begin(), order.end(), 0);
            // Puts component ids in order of falling size: sizes {4, 9, 4} give {1, 0, 2}. The
            // stable sort leaves equal sizes in scan order of their first voxel, so a tie for
            // third place goes to the component met first, and the algorithm has to agree.
            std::stable_sort(order.begin(), order.end(), [&](std::size_t a, std::size_t b) { return sizes[a] > sizes[b]; });

            SharedImageSet images;
            images.add(imageOf(grid, values));
            const std::unique_ptr<SharedImageSet> out = run(images, 0.5f, 3, full);
            ASSERT_TRUE(out);
            for (std::size_t i = 0; i < grid.voxels(); ++i)
            {
                // Expected are foreground voxels whose component is among the three largest. This
                // needs at least three components in the mask.
                const bool kept = values[i] && std::find(order.begin(), order.begin() + 3, label[i]) != order.begin() + 3;
                // An ASSERT stops at the first mismatch instead of reporting up to 274432 voxels.
                ASSERT_EQ(maskOf(*out)[i], kept) << "voxel " << i << " density " << density << " full " << full;
            }
        }
    omp_set_num_threads(threadsBefore);
}

TEST(ConnectedComponentsAlgorithm, GivesNoOutputWithoutForegroundOrWithoutMemory)
{
    const Grid grid{{4, 4, 4}};
    SharedImageSet empty;
    empty.add(imageOf(grid, std::vector<float>(grid.voxels(), 0.0f)));
    SharedImageSet withoutMemory;
    withoutMemory.add(std::make_shared<SharedImage>(std::shared_ptr<MemImage>()));
    SharedImageSet noImage;
    // Three ways to have no foreground: values of 0 that do not exceed the threshold 0, an image
    // without pixel memory, and a set without images. `run` also checks that each ends in Error.
    for (SharedImageSet* set : {&empty, &withoutMemory, &noImage})
        EXPECT_FALSE(run(*set, 0.0f, 1, false));
}
}    // namespace
}    // namespace Revududu
