/*
 * Checks the sphere built around an axis-aligned box, including an empty box and one shrunk to a
 * point.
 */
#include "platform/core/Sphere.h"

#include <gtest/gtest.h>

using namespace Revududu::Geometry;
using Eigen::Vector3d;

TEST(SphereTest, TheSphereAroundABoxPassesThroughItsCorners)
{
    const Sphere sphere = Sphere::around(AlignedBox(Vector3d(-1, 0, 2), Vector3d(1, 4, 6)));
    // The box measures 2 by 4 by 4, so its diagonal is sqrt(4 + 16 + 16) = 6 and the radius half
    // of that.
    EXPECT_EQ(sphere.center(), Vector3d(0, 2, 4));
    EXPECT_DOUBLE_EQ(sphere.radius(), 3.0);
    EXPECT_TRUE(sphere.isValid());

    EXPECT_FALSE(Sphere().isValid());
    EXPECT_FALSE(Sphere::around(AlignedBox()).isValid()) << "nothing bounded, no sphere";
    const Sphere point = Sphere::around(AlignedBox(Vector3d(1, 2, 3), Vector3d(1, 2, 3)));
    EXPECT_TRUE(point.isValid());
    EXPECT_EQ(point.radius(), 0.0);
}
