/*
 * Checks that a point cloud copies deeply, can hand over its points, and gives bounds in world
 * space.
 */
#include "platform/data/PointCloud.h"

#include <gtest/gtest.h>

using namespace Revududu;

TEST(PointCloudTest, CopyIsIndependentAndTakeDataEmpties)
{
    PointCloud cloud({{1, 2, 3}, {4, 5, 6}}, 0, 0, "cloud");
    PointCloud copy(cloud);
    copy.setPoint(0, {0, 0, 0});
    EXPECT_EQ(cloud.points()[0], Eigen::Vector3d(1, 2, 3));

    int changes = 0;
    cloud.signalDataChanged.connect([&] { ++changes; });
    auto points = cloud.takeData();
    EXPECT_EQ(points.size(), 2u);
    EXPECT_EQ(cloud.size(), 0);
    EXPECT_EQ(changes, 1);
}

TEST(PointCloudTest, BoundsFollowTheMatrix)
{
    PointCloud cloud({{1, 0, 0}, {0, 1, 0}});
    Eigen::Matrix4d shift = Eigen::Matrix4d::Identity();
    // Row 2 of the last column is the shift in z, so both points move from z = 0 to z = 5.
    shift(2, 3) = 5;
    cloud.setMatrixToWorld(shift);
    EXPECT_EQ(cloud.bounds().min(), Eigen::Vector3d(0, 0, 5));
    EXPECT_EQ(cloud.bounds().max(), Eigen::Vector3d(1, 1, 5));
    // Without points there is no box, and the bounds say so by being invalid.
    EXPECT_FALSE(PointCloud().bounds().isValid());
}
