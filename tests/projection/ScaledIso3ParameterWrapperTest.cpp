/*
 * Pins how a vector of seven numbers and a ScaledIso3 turn into each other. The wrapper works on
 * the caller's transform, not on a copy: deserialize writes into it and serialize reads whatever
 * it holds at that moment, so the tests act on one side and check the other. A clone shares that
 * target as well, which means the transform has to outlive the wrapper and its clones.
 */
#include "transforms/ScaledIso3.h"
#include "platform/core/Pose.h"
#include "projection/ScaledIso3ParameterWrapper.h"

#include <gtest/gtest.h>

#include <cmath>
#include <numbers>

using namespace Revududu;

TEST(ScaledIso3ParameterWrapperTest, TheIdentityIsSevenZeros)
{
    ScaledIso3 transform(Eigen::Vector3d(1, 2, 3));
    ScaledIso3ParameterWrapper wrapper("ScaledIso3", transform);
    EXPECT_EQ(wrapper.dim(), 7);
    EXPECT_EQ(wrapper.serialize(), Eigen::VectorXd::Zero(7));

    // Scale, rotation and translation all start away from the identity, so the zeros have to reset
    // each of them rather than find it already there.
    transform = ScaledIso3(Eigen::Vector3d(1, 2, 3), Pose::eulerToMat({5, 6, 7}), Eigen::Vector3d(4, 5, 6), 3.0);
    ASSERT_TRUE(wrapper.deserialize(Eigen::VectorXd::Zero(7)));
    EXPECT_EQ(transform.scale, 1.0);
    EXPECT_EQ(transform.translation, Eigen::Vector3d::Zero());
    EXPECT_TRUE(transform.rotation.isApprox(Eigen::Matrix3d::Identity(), 1e-15));
    EXPECT_EQ(transform.center, Eigen::Vector3d(1, 2, 3)) << "the centre is never touched";
}

TEST(ScaledIso3ParameterWrapperTest, ParametersAreScaledToComparableSteps)
{
    // p0 = 10 ln(scale), p1-3 in mm, p4-6 in tens of degrees.
    ScaledIso3 transform;
    ScaledIso3ParameterWrapper wrapper("ScaledIso3", transform);
    Eigen::VectorXd values = Eigen::VectorXd::Zero(7);
    // The scale comes back as exp(p0 / 10), here exp(ln 2) = 2, and the last entry 3 stands for 30
    // degrees about z.
    values << 10 * std::log(2.0), -1, 2.5, 3, 0, 0, 3;
    ASSERT_TRUE(wrapper.deserialize(values));
    EXPECT_DOUBLE_EQ(transform.scale, 2.0);
    EXPECT_EQ(transform.translation, Eigen::Vector3d(-1, 2.5, 3));
    const Eigen::Matrix3d thirtyAboutZ = Eigen::AngleAxisd(std::numbers::pi / 6, Eigen::Vector3d::UnitZ()).toRotationMatrix();
    EXPECT_TRUE(transform.rotation.isApprox(thirtyAboutZ, 1e-14));
    EXPECT_FALSE(transform.center.has_value());

    // Changed behind the wrapper's back: serialize has to report the new angles divided by ten,
    // (-2, 4, 17).
    transform.rotation = Pose::eulerToMat({-20, 40, 170});
    const Eigen::VectorXd read = wrapper.serialize();
    EXPECT_NEAR(read[0], 10 * std::log(2.0), 1e-14);
    EXPECT_TRUE(read.segment<3>(4).isApprox(Eigen::Vector3d(-2, 4, 17), 1e-12));

    // A round trip through the numbers gives the same transform.
    ScaledIso3 copy;
    ScaledIso3ParameterWrapper(" copy", copy).deserialize(read);
    EXPECT_TRUE(copy.rotation.isApprox(transform.rotation, 1e-13));
    EXPECT_EQ(copy.translation, transform.translation);

    // A vector of the wrong length is refused before anything is written, so the scale of 2
    // survives.
    EXPECT_FALSE(wrapper.deserialize(Eigen::VectorXd::Zero(6)));
    EXPECT_DOUBLE_EQ(transform.scale, 2.0);
}

TEST(ScaledIso3ParameterWrapperTest, NamesFollowTheWrappersName)
{
    ScaledIso3 transform;
    const ScaledIso3ParameterWrapper wrapper("ScaledIso3", transform);
    const char* expected[] = {"ScaledIso3 scale",      "ScaledIso3 translation X", "ScaledIso3 translation Y",
                              "ScaledIso3 translation Z", "ScaledIso3 rotation X", "ScaledIso3 rotation Y",
                              "ScaledIso3 rotation Z"};
    for (int i = 0; i < 7; ++i)
        EXPECT_EQ(wrapper.name(i), expected[i]);
    // The indices just outside 0 to 6 give a fixed text instead of failing.
    EXPECT_EQ(wrapper.name(7), "Invalid Parameter(!)");
    EXPECT_EQ(wrapper.name(-1), "Invalid Parameter(!)");
}

TEST(ScaledIso3ParameterWrapperTest, AClonesWritesTheSameTarget)
{
    ScaledIso3 transform;
    const ScaledIso3ParameterWrapper wrapper("Pose", transform);
    const std::unique_ptr<ParameterWrapperBase> clone = wrapper.clone();
    Eigen::VectorXd values = Eigen::VectorXd::Zero(7);
    // Index 2 is the y translation, in mm without a factor.
    values[2] = 4.0;
    ASSERT_TRUE(clone->deserialize(values));
    EXPECT_EQ(transform.translation, Eigen::Vector3d(0, 4, 0));
    EXPECT_EQ(clone->name(0), "Pose scale");
}
