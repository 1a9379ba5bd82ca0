/*
 * Checks two parts of pose arithmetic: the weighted mean of rotations given as quaternions, and
 * the conversion between Euler angles in degrees and rotation matrices. One rotation can have
 * several notations, such as q and -q, or many sets of angles at gimbal lock. The tests therefore
 * compare angles between rotations, or matrices, where the numbers themselves may differ.
 */
#include "platform/core/Pose.h"
#include "platform/core/ScopedLogCapture.h"

#include <gtest/gtest.h>

#include <cmath>
#include <algorithm>
#include <numbers>
#include <random>

using namespace Revududu;

namespace
{
Eigen::Quaterniond aboutZ(double degrees)
{
    return Eigen::Quaterniond(Eigen::AngleAxisd(degrees * std::numbers::pi / 180.0, Eigen::Vector3d::UnitZ()));
}

// Negating all four components gives the same rotation, which the averaging must not mistake for
// another one.
Eigen::Quaterniond negated(const Eigen::Quaterniond& q)
{
    return Eigen::Quaterniond(-q.w(), -q.x(), -q.y(), -q.z());
}

// angularDistance() ignores the sign of a quaternion, so q and -q are 0 degrees apart.
double angleBetween(const Eigen::Quaterniond& a, const Eigen::Quaterniond& b)
{
    return a.angularDistance(b) * 180.0 / std::numbers::pi;
}
}    // namespace

TEST(PoseTest, WeightedAverageOfRotations)
{
    struct Case
    {
        const char* name;
        std::vector<Eigen::Quaterniond> rotations;
        std::vector<double> weights;
        Eigen::Quaterniond expected;
    };
    const Eigen::Quaterniond tilted(Eigen::AngleAxisd(0.7, Eigen::Vector3d(1, 2, 3).normalized()));
    // Turns about one axis make the expected mean easy to see: 0 and 90 degrees with equal weights
    // give 45, whether the weights are 0.5 or 2. Without rotations, or with weights that are all
    // zero, there is no mean and the identity is returned.
    const std::vector<Case> cases = {
        {"one rotation", {tilted}, {1.0}, tilted},
        {"identical rotations", {tilted, tilted, tilted}, {0.2, 0.5, 0.3}, tilted},
        {"midpoint of two", {aboutZ(0), aboutZ(90)}, {0.5, 0.5}, aboutZ(45)},
        {"sign of an input does not matter", {aboutZ(0), negated(aboutZ(90))}, {0.5, 0.5}, aboutZ(45)},
        {"weights need not sum to one", {aboutZ(0), aboutZ(90)}, {2.0, 2.0}, aboutZ(45)},
        {"symmetric pair cancels", {aboutZ(-30), aboutZ(30)}, {1.0, 1.0}, aboutZ(0)},
        {"zero weight takes no part", {aboutZ(10), aboutZ(80)}, {1.0, 0.0}, aboutZ(10)},
        {"nothing to average", {}, {}, Eigen::Quaterniond::Identity()},
        {"all weights zero", {aboutZ(10), aboutZ(80)}, {0.0, 0.0}, Eigen::Quaterniond::Identity()},
    };
    for (const Case& c : cases)
    {
        SCOPED_TRACE(c.name);
        const Eigen::Quaterniond mean = Pose::computeQuaternionWeightedAverage(c.rotations, c.weights);
        EXPECT_NEAR(mean.norm(), 1.0, 1e-12);
        // The angle below cannot show the sign, so the choice of the quaternion with w >= 0 is
        // tested separately.
        EXPECT_GE(mean.w(), 0.0);
        EXPECT_NEAR(angleBetween(mean, c.expected), 0.0, 1e-6);
    }
}

TEST(PoseTest, LargerWeightPullsTheMeanTowardsItsRotation)
{
    const double towardsFirst =
        angleBetween(Pose::computeQuaternionWeightedAverage({aboutZ(0), aboutZ(90)}, {3.0, 1.0}), aboutZ(0));
    // Equal weights would give 45 degrees, so 3 to 1 must land strictly between the first rotation
    // and that midpoint.
    EXPECT_GT(towardsFirst, 0.0);
    EXPECT_LT(towardsFirst, 45.0);
}

TEST(PoseTest, WeightsOfAnotherLengthGiveTheIdentityWithAWarning)
{
    ScopedLogCapture capture;
    const Eigen::Quaterniond mean = Pose::computeQuaternionWeightedAverage({aboutZ(40), aboutZ(50)}, {1.0});
    EXPECT_TRUE(mean.isApprox(Eigen::Quaterniond::Identity()));
    ASSERT_EQ(capture.messages(Log::Warning).size(), 1u);
}

TEST(PoseTest, EulerAnglesAreDegreesAboutXThenYThenZ)
{
    struct Case
    {
        Eigen::Vector3d degrees;
        Eigen::Vector3d axis;
        double angle;
    };
    // One axis at a time isolates each component and its sign before the order of the axes comes
    // into play.
    const Case cases[] = {
        {{30, 0, 0}, Eigen::Vector3d::UnitX(), 30},
        {{0, -45, 0}, Eigen::Vector3d::UnitY(), -45},
        {{0, 0, 90}, Eigen::Vector3d::UnitZ(), 90},
    };
    for (const Case& c : cases)
    {
        const Eigen::Matrix3d expected = Eigen::AngleAxisd(c.angle * std::numbers::pi / 180, c.axis).toRotationMatrix();
        EXPECT_TRUE(Pose::eulerToMat(c.degrees).isApprox(expected, 1e-14)) << c.degrees.transpose();
        EXPECT_TRUE(Pose::matToEuler(expected).isApprox(c.degrees, 1e-12)) << c.degrees.transpose();
    }
    // R = Rz · Ry · Rx: x is applied first.
    const Eigen::Matrix3d composed = Pose::eulerToMat({10, 20, 30});
    const Eigen::Matrix3d expected = Pose::eulerToMat({0, 0, 30}) * Pose::eulerToMat({0, 20, 0}) *
                                     Pose::eulerToMat({10, 0, 0});
    EXPECT_TRUE(composed.isApprox(expected, 1e-14));
}

TEST(PoseTest, EulerAnglesRoundTripIncludingGimbalLock)
{
    std::mt19937_64 random(48);
    std::uniform_real_distribution<double> turn(-180.0, 180.0);
    // The middle angle stays within 90 degrees of zero, as matToEuler() returns it. Beyond that
    // the same rotation would come back as a different set of three angles.
    std::uniform_real_distribution<double> tilt(-90.0, 90.0);
    double worstMatrix = 0.0;
    double worstAngles = 0.0;
    // The pole cases alternate: i = 0, 20, 40 use +90 and i = 10, 30, 50 use -90. Where i is also
    // a multiple of 30, the angle is shifted by at most 1e-9 degrees.
    for (int i = 0; i < 10000; ++i)
    {
        Eigen::Vector3d degrees(turn(random), tilt(random), turn(random));
        // Every tenth rotation sits at gimbal lock or within rounding of it.
        if (i % 10 == 0)
            degrees.y() = (i % 20 == 0 ? 90.0 : -90.0) - (i % 30 == 0 ? 1e-9 : 0.0) * degrees.y() / 90.0;
        const Eigen::Matrix3d rotation = Pose::eulerToMat(degrees);
        const Eigen::Vector3d back = Pose::matToEuler(rotation);
        worstMatrix = std::max(worstMatrix, (Pose::eulerToMat(back) - rotation).cwiseAbs().maxCoeff());
        ASSERT_LE(std::abs(back.y()), 90.0);
        // At the pole, x and z turn about the same axis and only their combination is determined,
        // so other angles may come back for the same rotation. Those cases are left to the matrix
        // comparison above, which covers every round.
        if (std::abs(std::abs(degrees.y()) - 90.0) > 1e-3)
            worstAngles = std::max(worstAngles, (back - degrees).cwiseAbs().maxCoeff());
    }
    EXPECT_LE(worstMatrix, 1e-12);
    EXPECT_LE(worstAngles, 1e-9);
}
