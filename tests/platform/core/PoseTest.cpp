#include "platform/core/Pose.h"
#include "platform/core/ScopedLogCapture.h"

#include <gtest/gtest.h>

#include <cmath>
#include <numbers>

using namespace Revududu;

namespace
{
Eigen::Quaterniond aboutZ(double degrees)
{
    return Eigen::Quaterniond(Eigen::AngleAxisd(degrees * std::numbers::pi / 180.0, Eigen::Vector3d::UnitZ()));
}

Eigen::Quaterniond negated(const Eigen::Quaterniond& q)
{
    return Eigen::Quaterniond(-q.w(), -q.x(), -q.y(), -q.z());
}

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
        EXPECT_GE(mean.w(), 0.0);
        EXPECT_NEAR(angleBetween(mean, c.expected), 0.0, 1e-6);
    }
}

TEST(PoseTest, LargerWeightPullsTheMeanTowardsItsRotation)
{
    const double towardsFirst =
        angleBetween(Pose::computeQuaternionWeightedAverage({aboutZ(0), aboutZ(90)}, {3.0, 1.0}), aboutZ(0));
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
