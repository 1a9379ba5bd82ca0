/*
 * Checks how a plane is built from a normal and an offset: both are divided by the length of the
 * normal, and the signed distance of a point is the dot product of normal and point plus the
 * offset. Input without a usable normal or offset gives an object whose isValid() is false.
 */
#include "platform/core/Plane.h"

#include <gtest/gtest.h>

#include <limits>

using namespace Revududu::Geometry;
using Eigen::Vector3d;
using Eigen::Vector4d;

TEST(PlaneTest, TheNormalFormIsScaledToAUnitNormalKeepingItsDirection)
{
    // z = 2 with the normal pointing down.
    const Plane plane = Plane::fromComputerVisionNormalForm(Vector4d(0, 0, -2, 4));
    EXPECT_TRUE(plane.isValid());
    EXPECT_EQ(plane.normal(), Vector3d(0, 0, -1));
    EXPECT_EQ(plane.offset(), 2.0);
    // -1 * 5 + 2 = -3: the point lies on the side the normal points away from.
    EXPECT_EQ(plane.signedDistance(Vector3d(1, 1, 5)), -3.0);
    EXPECT_EQ(plane.signedDistance(Vector3d(7, -3, 2)), 0.0);
    EXPECT_EQ(plane.computerVisionNormalForm(), Vector4d(0, 0, -1, 2));

    // The normal has length 5, so -10 becomes -2. For the point below, 0.6 * 1.2 + 0.8 * 1.6 - 2 =
    // 0.
    const Plane oblique = Plane::fromComputerVisionNormalForm(Vector4d(3, 4, 0, -10));
    EXPECT_TRUE(oblique.normal().isApprox(Vector3d(0.6, 0.8, 0)));
    EXPECT_DOUBLE_EQ(oblique.offset(), -2.0);
    EXPECT_NEAR(oblique.signedDistance(Vector3d(1.2, 1.6, 9)), 0.0, 1e-15);
}

TEST(PlaneTest, HugeFiniteNormalsStillGiveAUnitNormal)
{
    // Squaring 1e300 overflows a double, so a length taken from the plain sum of squares would be
    // infinite.
    const Plane plane = Plane::fromComputerVisionNormalForm(Vector4d(1e300, 1e300, 0, 1e300));
    ASSERT_TRUE(plane.isValid());
    EXPECT_TRUE(plane.normal().isApprox(Vector3d(1, 1, 0).normalized()));
    EXPECT_NEAR(plane.offset(), 1 / std::sqrt(2.0), 1e-15);
}

TEST(PlaneTest, ANormalOfLengthZeroOrNotFiniteGivesNoPlane)
{
    const double nan = std::numeric_limits<double>::quiet_NaN();
    const double inf = std::numeric_limits<double>::infinity();
    // The last two have a proper unit normal and fail through the offset alone.
    for (const Vector4d& given : {Vector4d(0, 0, 0, 1), Vector4d(nan, 0, 1, 0), Vector4d(0, inf, 1, 0),
                                  Vector4d(0, 0, 1, nan), Vector4d(0, 0, 1, inf)})
    {
        SCOPED_TRACE(testing::Message() << given.transpose());
        const Plane plane = Plane::fromComputerVisionNormalForm(given);
        EXPECT_FALSE(plane.isValid());
    }
    EXPECT_TRUE(Plane().isValid()) << "the default plane is z = 0";
    EXPECT_EQ(Plane().computerVisionNormalForm(), Vector4d(0, 0, 1, 0));
}
