/*
 * Checks the conversion of a deformation between world coordinates and the frame of its owner.
 * worldToLocal and localToWorld take the owner's matrix by pointer and write into an output that
 * the caller supplies. The tests compare input and output through expectSeenThrough, which knows
 * just one thing, the point map between the two frames, and so works for either direction, for a
 * round trip and for a moved owner. The expected map is the inverse of the owner's matrix for
 * world to local, and the identity for there and back.
 */
#include "model/DeformationFrameConversion.h"

#include "tests/support/ScaledIso3Expectations.h"
#include "tests/support/HomogeneousMatrices.h"

#include <gtest/gtest.h>

using namespace Revududu;
using Revududu::Testing::expectSameFields;
using Revududu::Testing::expectSameMapping;
using Revududu::Testing::probePoints;
using Revududu::Testing::rotationAbout;
using Revududu::Testing::pose;

namespace
{
// Drops the fourth component without dividing by it, so m must be an affine matrix with the last
// row 0 0 0 1.
Eigen::Vector3d apply(const Eigen::Matrix4d& m, const Eigen::Vector3d& p)
{
    return (m * p.homogeneous()).head<3>();
}

const Eigen::Vector3d tipKeypoint(4, 0, -2);
const Eigen::Vector3d tipShift(1, 1, 0);
const std::vector<Eigen::Vector3d> meshDisplacements = {{0.5, 0, 0}, {0, 0, 1}};

// A deformation in world coordinates, with a rotation about a centre, a pointwise part with
// displacements and a displaced keypoint.
AnatomicalStructureDeformation worldDeformation()
{
    // The centre lies away from the origin and the scale is not 1, so a conversion that moves the
    // translation but forgets the centre does not pass.
    AnatomicalStructureDeformation d(ScaledIso3({10, 0, 0}, rotationAbout({0, 0, 1}, 0.5), {0, 2, 0}, 1.2));
    d.meshDeformations.emplace(
        "mesh", AnatomicalStructurePointwiseDeformation(
                    ScaledIso3({0, 5, 0}, rotationAbout({1, 0, 0}, 0.2), {1, 0, 0}, 0.9), meshDisplacements));
    d.keypointDisplacements["tip"] = {tipKeypoint, tipShift};
    return d;
}

// Owner matrices: a pure translation, rigid poses and a scaled one.
std::vector<Eigen::Matrix4d> similarityOwnerMatrices()
{
    // The factor 2.0 in the last matrix scales the axes, so lengths change between the two frames
    // there and displacement vectors must be scaled too.
    return {pose(Eigen::Matrix3d::Identity(), {10, 0, 0}), pose(rotationAbout({1, 2, 3}, 0.9), {-4, 5, 2}),
            pose(rotationAbout({0, 0, 1}, 3.0), {0, 0, 0}), pose(2.0 * rotationAbout({0, 1, 0}, -1.3), {1, 1, 7})};
}

// `converted` is `original` seen through the point map m: it carries m(p) to m(original(p)).
void expectSeenThrough(const AnatomicalStructureDeformation& converted, const AnatomicalStructureDeformation& original,
                       const Eigen::Matrix4d& m)
{
    for (const Eigen::Vector3d& p : probePoints())
        EXPECT_LT((converted.globalPart * apply(m, p) - apply(m, original.globalPart * p)).norm(), 1e-8);
    const auto& part = converted.meshDeformations.at("mesh");
    const auto& originalPart = original.meshDeformations.at("mesh");
    for (const Eigen::Vector3d& p : probePoints())
        EXPECT_LT((part.linearPart * apply(m, p) - apply(m, originalPart.linearPart * p)).norm(), 1e-8);
    // Displacements are directions with a length, so only the upper left 3x3 block of m applies;
    // the owner's translation must not leak in.
    for (std::size_t i = 0; i < meshDisplacements.size(); ++i)
        EXPECT_LT(((*part.displacements)[i] - m.topLeftCorner<3, 3>() * (*originalPart.displacements)[i]).norm(),
                  1e-9);
    const auto& [position, shift] = converted.keypointDisplacements.at("tip");
    const auto& [originalPosition, originalShift] = original.keypointDisplacements.at("tip");
    EXPECT_LT((position - apply(m, originalPosition)).norm(), 1e-9);
    // The end point is compared, not the shift. Together with the check of the position, this
    // fixes the shift as the linear part of m times the original one.
    EXPECT_LT((position + shift - apply(m, originalPosition + originalShift)).norm(), 1e-9);
}
}    // namespace

TEST(DeformationFrameConversionTest, ANullOrIdentityMatrixKeepsTheDeformation)
{
    const AnatomicalStructureDeformation world = worldDeformation();
    const Eigen::Matrix4d identity = Eigen::Matrix4d::Identity();
    // The cast gives both list elements the same pointer type, which the loop's list needs. A null
    // matrix stands for an owner without a transform of its own and must act like the identity.
    for (const Eigen::Matrix4d* m : {static_cast<const Eigen::Matrix4d*>(nullptr), &identity})
    {
        SCOPED_TRACE(m ? "identity" : "null");
        AnatomicalStructureDeformation local{ScaledIso3()};
        TransformHelpers::worldToLocal(world, m, local);
        expectSameFields(local.globalPart, world.globalPart, 1e-12);
        expectSameFields(local.meshDeformations.at("mesh").linearPart, world.meshDeformations.at("mesh").linearPart,
                         1e-12);
        EXPECT_EQ(local.meshDeformations.at("mesh").displacements, meshDisplacements);
        EXPECT_EQ(local.keypointDisplacements, world.keypointDisplacements);

        AnatomicalStructureDeformation back{ScaledIso3()};
        TransformHelpers::localToWorld(local, m, back);
        expectSameFields(back.globalPart, world.globalPart, 1e-12);
    }
}

TEST(DeformationFrameConversionTest, TheLocalCopyIsTheDeformationInTheOwnersFrame)
{
    const AnatomicalStructureDeformation world = worldDeformation();
    for (const Eigen::Matrix4d& m : similarityOwnerMatrices())
    {
        SCOPED_TRACE(testing::Message() << "\n" << m);
        AnatomicalStructureDeformation local{ScaledIso3()};
        TransformHelpers::worldToLocal(world, &m, local);
        // The owner's matrix takes local points to world points, so the world value is seen
        // locally through its inverse.
        expectSeenThrough(local, world, m.inverse());

        AnatomicalStructureDeformation back{ScaledIso3()};
        TransformHelpers::localToWorld(local, &m, back);
        // There and back must amount to the identity map. It is compared as a mapping, since the
        // same similarity can be written with different centres.
        expectSeenThrough(back, world, Eigen::Matrix4d::Identity());
    }
}

TEST(DeformationFrameConversionTest, ADeformationMovesWithItsOwner)
{
    // The store keeps the local copy; moving the owner with its objects recomputes the world
    // value from it, so the deformation follows the owner's motion like every other object.
    const AnatomicalStructureDeformation world = worldDeformation();
    const Eigen::Matrix4d before = pose(rotationAbout({0, 1, 0}, 0.4), {1, 2, 3});
    const Eigen::Matrix4d after = pose(rotationAbout({1, 0, 0}, -0.8), {-5, 0, 9});
    AnatomicalStructureDeformation local{ScaledIso3()};
    // Local coordinates are taken under the old matrix and read back under the new one. World
    // points therefore move by the inverse of before, followed by after, which is the map expected
    // below.
    TransformHelpers::worldToLocal(world, &before, local);
    AnatomicalStructureDeformation moved{ScaledIso3()};
    TransformHelpers::localToWorld(local, &after, moved);
    expectSeenThrough(moved, world, after * before.inverse());
}

TEST(DeformationFrameConversionTest, ATranslatedOwnerKeepsTransformsWithoutACentreSo)
{
    AnatomicalStructureDeformation world{ScaledIso3()};
    world.globalPart.translation = {1, 2, 3};
    const Eigen::Matrix4d shift = pose(Eigen::Matrix3d::Identity(), {10, 0, 0});
    AnatomicalStructureDeformation local{ScaledIso3()};
    TransformHelpers::worldToLocal(world, &shift, local);
    // Shifting the frame does not alter a pure translation. The local origin is (10, 0, 0) in the
    // world, moves to (11, 2, 3) and is (1, 2, 3) locally again, so the fields must match exactly.
    expectSameFields(local.globalPart, world.globalPart, 0.0);
}

TEST(DeformationFrameConversionTest, TheOutputsDensePartStaysAsItWas)
{
    AnatomicalStructureDeformation world = worldDeformation();
    // The input's dense part must not be carried over: the output started without one and still
    // has none afterwards.
    world.denseDeformation.emplace(ScaledIso3());
    const Eigen::Matrix4d m = similarityOwnerMatrices()[1];
    AnatomicalStructureDeformation local{ScaledIso3()};
    TransformHelpers::worldToLocal(world, &m, local);
    EXPECT_FALSE(local.denseDeformation);
}
