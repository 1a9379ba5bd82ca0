/*
 * Checks that linked elements move together. When one member's matrix to world changes, the others
 * get the same motion in world coordinates, so they do not simply take over the leader's pose.
 * Either member of a pair can lead, and membership ends by removal or by the element's
 * destruction.
 */
#include "platform/data/LinkPose.h"
#include "tests/platform/data/FakeData.h"
#include "tests/support/HomogeneousMatrices.h"

#include <Eigen/Geometry>
#include <gtest/gtest.h>

using namespace Revududu;
using namespace Revududu::Testing;

namespace
{
Eigen::Matrix4d rotationZ(double radians)
{
    return Eigen::Affine3d(Eigen::AngleAxisd(radians, Eigen::Vector3d::UnitZ())).matrix();
}
}    // namespace

TEST(LinkPoseTest, MotionOfOneElementMovesTheOthersAlike)
{
    FakeImage image;
    FakeCollection collection;
    image.setMatrixToWorld(translation(10, 0, 0));
    collection.setMatrixToWorld(rotationZ(0.3));
    LinkPose link(DataList{&image, &collection});

    const Eigen::Matrix4d motion = rotationZ(0.5) * translation(1, 2, 3);
    const Eigen::Matrix4d collectionBefore = collection.matrixToWorld();
    // Multiplying from the left applies the motion in world coordinates: if the image goes from P
    // to M * P, the collection must go from Q to M * Q.
    image.setMatrixToWorld(motion * image.matrixToWorld());
    EXPECT_TRUE(collection.matrixToWorld().isApprox(motion * collectionBefore, 1e-12));

    // And back the other way, from the follower's new pose.
    const Eigen::Matrix4d imageBefore = image.matrixToWorld();
    collection.setMatrixToWorld(translation(0, 0, -4) * collection.matrixToWorld());
    EXPECT_TRUE(image.matrixToWorld().isApprox(translation(0, 0, -4) * imageBefore, 1e-12));
}

TEST(LinkPoseTest, ElementThatLeftOrWasDestroyedNoLongerFollows)
{
    FakeMesh leader;
    FakeMesh leaving;
    auto destroyed = std::make_unique<FakeMesh>();
    LinkPose link(DataList{&leader, &leaving, destroyed.get()});

    EXPECT_TRUE(link.remove(&leaving));
    destroyed.reset();
    ASSERT_EQ(link.linkedData(), std::vector<Data*>{&leader});
    leader.setMatrixToWorld(translation(1, 0, 0));
    EXPECT_TRUE(leaving.matrixToWorld().isIdentity());

    // The link takes leaving back once; adding a present member is refused.
    EXPECT_TRUE(link.add(&leaving));
    EXPECT_FALSE(link.add(&leaving));
    // Of the leader's moves, only the step from x = 1 to x = 3 happens after leaving has rejoined,
    // so it moves by 2 and not by 3.
    leader.setMatrixToWorld(translation(3, 0, 0));
    EXPECT_TRUE(leaving.matrixToWorld().isApprox(translation(2, 0, 0)));
}

TEST(LinkPoseTest, AnEmptyEntryIsLeftOutAndTheOthersStayLinked)
{
    FakeImage first;
    FakeImage second;
    LinkPose link(DataList{&first, nullptr, &second});
    EXPECT_EQ(link.linkedData(), (std::vector<Data*>{&first, &second}));
    first.setMatrixToWorld(translation(1, -2, 3));
    EXPECT_TRUE(second.matrixToWorld().isApprox(translation(1, -2, 3), 1e-12));
}
