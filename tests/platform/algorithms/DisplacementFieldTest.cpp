#include "platform/algorithms/DisplacementField.h"

#include <gtest/gtest.h>

#include <limits>

using namespace Revududu;

// A position that is not a number (a mesh vertex with one NaN coordinate) is not moved: clamped
// like a position beyond the grid, it would take the border voxels' vector.
TEST(DisplacementFieldTest, IsZeroAtAPositionThatIsNotANumberAndTheBorderValueBeyondTheGrid)
{
    FieldGrid grid;
    grid.dims = Eigen::Vector3i::Constant(3);
    grid.pixelToWorld.diagonal().head<3>() = Eigen::Vector3d(2, 2, 2);
    grid.pixelToWorld.topRightCorner<3, 1>() = Eigen::Vector3d(-1, 0, 1);
    DisplacementField field(grid);
    for (int axis = 0; axis < 3; ++axis)
        field.component(axis).assign(grid.voxels(), 2.0f);

    const double nan = std::numeric_limits<double>::quiet_NaN();
    const Eigen::Vector3f border = Eigen::Vector3f::Constant(2.0f);
    EXPECT_EQ(field.atVoxel({1, 1, 1}), border);
    EXPECT_EQ(field.atVoxel({-5, 1, 9}), border);
    EXPECT_EQ(field.atWorld({1, 2, 3}), border);
    for (const Eigen::Vector3d& voxel : {Eigen::Vector3d(nan, 1, 1), Eigen::Vector3d(1, nan, 1),
                                         Eigen::Vector3d(-5, 1, nan), Eigen::Vector3d::Constant(nan).eval()})
        EXPECT_EQ(field.atVoxel(voxel), Eigen::Vector3f::Zero()) << voxel.transpose();
    EXPECT_EQ(field.atWorld({1, nan, 3}), Eigen::Vector3f::Zero());
}
