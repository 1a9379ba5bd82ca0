/*
 * Checks ScalarGrid::resample voxel by voxel against ScalarGrid::sample. Each case pairs a source
 * grid with a matrix from target to source voxel coordinates; resample fills the values and the
 * inside mask and returns a count, and a plain triple loop works out all three again from single
 * samples. The comparisons are exact, so both sides have to compute their positions in the same
 * way.
 */
#include "platform/algorithms/ScalarGrid.h"

#include <Eigen/Geometry>
#include <gtest/gtest.h>

using namespace Revududu;

namespace
{
ScalarGrid gridOf(const Eigen::Vector3i& dims)
{
    ScalarGrid grid;
    grid.dims = dims;
    grid.values.resize(std::size_t(dims.prod()));
    // 37 and 101 share no factor, so 101 consecutive voxels all differ (0, 37, 74, 10, ...) and a
    // value taken from the wrong voxel shows up.
    for (std::size_t i = 0; i < grid.values.size(); ++i)
        grid.values[i] = float((i * 37) % 101);
    return grid;
}
}    // namespace

// Resampling skips what lies outside a row's stretch through the box; it must still keep every
// voxel that the box holds, including those exactly on its faces, and give each the value a
// single sample gives.
TEST(ScalarGridTest, ResamplingAgreesWithSamplingEveryVoxel)
{
    struct Case
    {
        const char* name;
        Eigen::Vector3i sourceDims;
        Eigen::Matrix4d gridToSource;
        bool overlaps;
    };
    // The axis (1, 2, 2) / 3 already has length 1. Scaling acts first, then the rotation, then the
    // shift.
    const Eigen::Matrix4d rotated =
        (Eigen::Translation3d(3.3, -2.0, 4.1) * Eigen::AngleAxisd(0.7, Eigen::Vector3d(1, 2, 2) / 3.0) * Eigen::Scaling(0.9))
            .matrix();
    const Eigen::Matrix4d shifted = Eigen::Affine3d(Eigen::Translation3d(-4, 3, 2)).matrix();
    Eigen::Matrix4d reversed = Eigen::Matrix4d::Identity();
    // Source x is 11 - x: target columns 0 to 11 land on 11 to 0, and columns 12 and 13 fall
    // outside at -1 and -2.
    reversed(0, 0) = -1.0;
    reversed(0, 3) = 11.0;
    Eigen::Matrix4d thin = Eigen::Matrix4d::Identity();
    // Every target slice lands on source z = 0.5, the upper face of a slab whose only voxel centre
    // is at 0. At 0.51 the same rows just miss it.
    thin(2, 2) = 0.0;
    thin(2, 3) = 0.5;
    Eigen::Matrix4d besideThin = thin;
    besideThin(2, 3) = 0.51;
    const Case cases[] = {
        {"rotated and scaled", {12, 10, 9}, rotated, true},
        {"whole voxels, border centres on the rows", {12, 10, 9}, shifted, true},
        {"rows running backwards", {12, 10, 9}, reversed, true},
        {"on the face of a one-voxel slab", {12, 10, 1}, thin, true},
        {"beside a one-voxel slab", {12, 10, 1}, besideThin, false},
        {"far away", {12, 10, 9}, Eigen::Affine3d(Eigen::Translation3d(100, 0, 0)).matrix(), false},
    };
    const ScalarGrid target = gridOf({14, 11, 8});
    for (const Case& test : cases)
    {
        const ScalarGrid source = gridOf(test.sourceDims);
        std::vector<float> values, inside;
        const std::size_t count = source.resample(target, test.gridToSource, values, inside);

        // The positions as the rows reach them, so that rounding cannot tell the two apart.
        const Eigen::Vector3d step = test.gridToSource.block<3, 1>(0, 0);
        std::size_t expectedCount = 0, i = 0;
        for (int z = 0; z < target.dims.z(); ++z)
            for (int y = 0; y < target.dims.y(); ++y)
                for (int x = 0; x < target.dims.x(); ++x, ++i)
                {
                    // Only x = 0 goes through the matrix; the other voxels add multiples of its
                    // first column.
                    const Eigen::Vector3d rowStart = (test.gridToSource * Eigen::Vector4d(0, y, z, 1)).head<3>();
                    float expected = 0.0f;
                    const bool in = source.sample(rowStart + double(x) * step, expected);
                    expectedCount += in;
                    ASSERT_EQ(inside[i], in ? 1.0f : 0.0f) << test.name << " at " << x << " " << y << " " << z;
                    ASSERT_EQ(values[i], in ? expected : 0.0f) << test.name << " at " << x << " " << y << " " << z;
                }
        EXPECT_EQ(count, expectedCount) << test.name;
        // Guards the case itself: without it, a matrix that missed the box by mistake would still
        // agree, with zeros on both sides.
        EXPECT_EQ(count > 0, test.overlaps) << test.name;
    }
}
