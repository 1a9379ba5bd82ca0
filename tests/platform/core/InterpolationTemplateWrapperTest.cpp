/*
 * Checks one trilinear interpolation step on a small two-channel volume against a blend written
 * out in plain loops. The fixture fills a buffer, passes it to the step under test and returns the
 * accumulated output, while its reference calculation clamps upper neighbours to the last voxel.
 * The tests cover cells inside and at the far faces, the weight, accumulation into existing
 * output, input that must leave the output alone, and corners of weight zero.
 */
#include "platform/core/InterpolationTemplateWrapper.h"

#include <gtest/gtest.h>

#include <cmath>
#include <limits>
#include <vector>

using Interpolation = Revududu::Math::Interpolation::Impl::TemplateWrapper<float, 2, 2>;

namespace
{
// A 3 x 2 x 2 volume with two channels, followed by NaN: a read past the volume shows as NaN.
struct Volume
{
    static constexpr int channels = 2;
    const Eigen::Vector3i dims{3, 2, 2};
    std::vector<float> storage;

    // Channels lie side by side, x runs fastest, then y, then z; value() and index() rely on this
    // order. Voxel (2, 1, 1) has index (1 * 2 + 1) * 3 + 2 = 11, so its values 113 and 1 sit at 22
    // and 23.
    Volume()
    {
        for (int z = 0; z < dims.z(); ++z)
            for (int y = 0; y < dims.y(); ++y)
                for (int x = 0; x < dims.x(); ++x)
                {
                    storage.push_back(float(1 + x + 10 * y + 100 * z));
                    storage.push_back(float(-x * y + 3 * z));
                }
        storage.resize(storage.size() + 64, std::numeric_limits<float>::quiet_NaN());
    }

    float value(int x, int y, int z, int k) const { return storage[std::size_t(((z * 2 + y) * 3 + x) * channels + k)]; }
    std::int64_t index(int x, int y, int z) const { return (z * dims.y() + y) * dims.x() + x; }

    // Trilinear interpolation written out, with the value of an absent upper neighbour taken
    // from the voxel itself.
    double expected(const Eigen::Vector3i& corner, const Eigen::Vector3d& t, int k) const
    {
        double sum = 0;
        for (int dz = 0; dz < 2; ++dz)
            for (int dy = 0; dy < 2; ++dy)
                for (int dx = 0; dx < 2; ++dx)
                {
                    // Each axis gives t to the upper neighbour and 1 - t to the lower, so the
                    // eight weights sum to 1. For t = (0.25, 0.75, 0.1) the corner dx = 1, dy = 0,
                    // dz = 0 gets 0.25 * 0.25 * 0.9 = 0.05625.
                    const double w = (dx ? t.x() : 1 - t.x()) * (dy ? t.y() : 1 - t.y()) * (dz ? t.z() : 1 - t.z());
                    const int x = std::min(corner.x() + dx, dims.x() - 1);
                    const int y = std::min(corner.y() + dy, dims.y() - 1);
                    const int z = std::min(corner.z() + dz, dims.z() - 1);
                    sum += w * value(x, y, z, k);
                }
        return sum;
    }

    Eigen::Vector2d step(const Eigen::Vector3i& corner, const Eigen::Vector3d& t, double weight = 1.0,
                         Eigen::Vector2d out = Eigen::Vector2d::Zero()) const
    {
        Interpolation::interpolationStep(t, Eigen::Vector3d::Ones() - t, dims, storage.data(), channels,
                                         index(corner.x(), corner.y(), corner.z()), 1, weight, out.data());
        return out;
    }
};
}    // namespace

TEST(InterpolationTemplateWrapperTest, AddsTheTrilinearBlendOfTheCellTimesTheWeight)
{
    const Volume volume;
    struct Case
    {
        Eigen::Vector3i corner;
        Eigen::Vector3d t;
        double weight;
    };
    // On the last x plane the clamped neighbour has the same value, so t.x has no effect: from (2,
    // 0, 0) at t = 0.5 channel 0 gives 1 + 2 + 5 + 50 = 58.
    const Case cases[] = {
        {{0, 0, 0}, {0, 0, 0}, 1.0},        // the corner voxel itself
        {{1, 0, 0}, {0.5, 0.5, 0.5}, 1.0},  // the mean of the eight corners
        {{0, 0, 0}, {0.25, 0.75, 0.1}, 0.5},
        {{1, 0, 0}, {1, 1, 1}, 2.0},        // the opposite corner
        {{2, 1, 1}, {0, 0, 0}, 1.0},        // the last voxel of the volume
        {{2, 0, 0}, {0.5, 0.5, 0.5}, 1.0},  // last x plane: the edge value extends
        {{0, 1, 1}, {0.3, 0.4, 0.6}, 1.0},  // last y and z planes
    };
    for (const Case& c : cases)
    {
        SCOPED_TRACE(::testing::Message() << c.corner.transpose() << " t " << c.t.transpose());
        const Eigen::Vector2d out = volume.step(c.corner, c.t, c.weight);
        for (int k = 0; k < Volume::channels; ++k)
            EXPECT_NEAR(out[k], c.weight * volume.expected(c.corner, c.t, k), 1e-12);
    }
}

TEST(InterpolationTemplateWrapperTest, MeanOfEightCornersAndExactCorner)
{
    const Volume volume;
    double mean = 0;
    for (int z = 0; z < 2; ++z)
        for (int y = 0; y < 2; ++y)
            for (int x = 0; x < 2; ++x)
                mean += volume.value(x, y, z, 0) / 8.0;
    EXPECT_DOUBLE_EQ(volume.step({0, 0, 0}, {0.5, 0.5, 0.5})[0], mean);
    EXPECT_EQ(volume.step({1, 1, 0}, {0, 0, 0}, 3.0)[0], 3.0 * volume.value(1, 1, 0, 0));
}

TEST(InterpolationTemplateWrapperTest, AccumulatesIntoTheOutput)
{
    const Volume volume;
    const Eigen::Vector2d once = volume.step({1, 0, 0}, {0.2, 0.7, 0.4});
    // Starting from the first result must double it; a step that overwrote its output would return
    // the first result unchanged.
    const Eigen::Vector2d twice = volume.step({1, 0, 0}, {0.2, 0.7, 0.4}, 1.0, once);
    EXPECT_NEAR(twice[0], 2 * once[0], 1e-12);
    EXPECT_NEAR(twice[1], 2 * once[1], 1e-12);
}

TEST(InterpolationTemplateWrapperTest, AddsNothingWithoutAVoxelToRead)
{
    const Volume volume;
    const Eigen::Vector3d t(0.5, 0.5, 0.5);
    const Eigen::Vector3d u(0.5, 0.5, 0.5);
    // Nonzero starts tell an untouched output from one that was cleared.
    const double start[2] = {7.0, -7.0};
    struct Case
    {
        const char* what;
        Eigen::Vector3i dims;
        int channels;
        std::int64_t index;
    };
    // The 3 x 2 x 2 volume has indices 0 to 11, so 12 is the first one past it; with a zero
    // dimension even index 0 has no voxel.
    const Case cases[] = {
        {"no channels", {3, 2, 2}, 0, 0},
        {"index past the volume", {3, 2, 2}, 2, 12},
        {"negative index", {3, 2, 2}, 2, -1},
        {"empty volume", {3, 0, 2}, 2, 0},
    };
    for (const Case& c : cases)
    {
        SCOPED_TRACE(c.what);
        double out[2] = {start[0], start[1]};
        Interpolation::interpolationStep(t, u, c.dims, volume.storage.data(), c.channels, c.index, 1, 1.0, out);
        EXPECT_EQ(out[0], start[0]);
        EXPECT_EQ(out[1], start[1]);
    }
}

// A corner of weight 0 is not read, so a non-finite value elsewhere does not leak in.
TEST(InterpolationTemplateWrapperTest, ZeroWeightCornersAreNotRead)
{
    Volume volume;
    volume.storage[0] = std::numeric_limits<float>::infinity();
    // Voxel (1, 1, 1) has index 10, and its upper y and z neighbours would fall at 13 and 16, in
    // the NaN tail. Zero times NaN is NaN, so multiplying by a zero weight would not hide such a
    // read.
    const Eigen::Vector2d out = volume.step({1, 1, 1}, {0, 0, 0});
    EXPECT_EQ(out[0], volume.value(1, 1, 1, 0));
    const Eigen::Vector2d between = volume.step({1, 0, 0}, {0.5, 0, 0});
    EXPECT_DOUBLE_EQ(between[0], 0.5 * (volume.value(1, 0, 0, 0) + volume.value(2, 0, 0, 0)));
}
