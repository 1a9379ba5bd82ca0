#pragma once

#include "transforms/ScaledIso3.h"

#include <Eigen/Geometry>
#include <gtest/gtest.h>

#include <numbers>
#include <vector>

namespace Revududu::Testing
{
/// Points spread around the origin, far enough apart to tell similarities apart.
inline const std::vector<Eigen::Vector3d>& probePoints()
{
    static const std::vector<Eigen::Vector3d> points = {
        {0, 0, 0}, {1, 0, 0}, {0, 1, 0}, {0, 0, 1}, {3, -2, 5}, {-4, 7, -1}, {12.5, 3.25, -8}};
    return points;
}

/// Both transforms map every probe point alike (absolute tolerance, mm).
inline void expectSameMapping(const ScaledIso3& actual, const ScaledIso3& expected, double tolerance = 1e-9)
{
    for (const Eigen::Vector3d& p : probePoints())
        EXPECT_LE((actual * p - expected * p).norm(), tolerance) << "at (" << p.transpose() << ")";
}

/// The same mapping, written alike: the same fields, centre presence included.
inline void expectSameFields(const ScaledIso3& actual, const ScaledIso3& expected, double tolerance = 1e-9)
{
    EXPECT_LE((actual.rotation - expected.rotation).norm(), tolerance);
    EXPECT_LE((actual.translation - expected.translation).norm(), tolerance);
    EXPECT_NEAR(actual.scale, expected.scale, tolerance);
    ASSERT_EQ(actual.center.has_value(), expected.center.has_value());
    if (actual.center)
    {
        EXPECT_LE((*actual.center - *expected.center).norm(), tolerance);
    }
}

/// The similarity that only moves by t, without a centre.
inline ScaledIso3 translationBy(const Eigen::Vector3d& t)
{
    ScaledIso3 result;
    result.translation = t;
    return result;
}

inline ScaledIso3 translationBy(double x, double y, double z)
{
    return translationBy(Eigen::Vector3d(x, y, z));
}

inline constexpr double quarterTurn = std::numbers::pi / 2;

inline Eigen::Matrix3d rotationAbout(const Eigen::Vector3d& axis, double radians)
{
    return Eigen::AngleAxisd(radians, axis.normalized()).toRotationMatrix();
}
}    // namespace Revududu::Testing
