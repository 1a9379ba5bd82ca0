/*
 * Checks the averaging of deformations at two levels: whole structures, with a global part,
 * keypoint displacements and parts stored by key, and single pointwise parts, with a linear
 * transform and optional displacements. A structure average handles its keyed parts under the
 * averaged global part and looks up a reference object for each. If that reference fits the
 * displacements, the similarity they contain is moved into the linear transform. The two levels
 * treat weights differently: keypoint displacements are divided by the sum of the weights,
 * pointwise ones are not.
 */
#include "deformation/AverageStructureDeformations.h"

#include "model/GenericAnatomicalStructure.h"
#include "platform/data/Mesh.h"
#include "platform/data/Spline.h"
#include "tests/support/ScaledIso3Expectations.h"

#include <gtest/gtest.h>

using namespace Revududu;
using namespace Revududu::Testing;

namespace
{
using Points = std::vector<Eigen::Vector3d>;

// Five points that do not share a plane, so that a similarity fitted to them is fully determined.
// The count matters too, since a reference is used just for a displacement list of the same
// length.
const Points meshPoints = {{0, 0, 0}, {10, 0, 0}, {0, 8, 0}, {0, 0, 6}, {5, 5, 5}};

// A mesh with those vertices, placed in world by a translation.
std::unique_ptr<Mesh> referenceMesh(const Points& world)
{
    // The vertices are stored relative to the pose: the world point (10, 0, 0) is kept as (9, 2,
    // -3), and the pose adds (1, -2, 3) back. A fit that read the raw vertices and ignored the
    // pose would find a different shift.
    auto mesh = std::make_unique<Mesh>();
    Eigen::Matrix4d pose = Eigen::Matrix4d::Identity();
    pose.topRightCorner<3, 1>() = Eigen::Vector3d(1, -2, 3);
    for (const Eigen::Vector3d& p : world)
        mesh->addVertex(p - pose.topRightCorner<3, 1>());
    mesh->setMatrixToWorld(pose);
    return mesh;
}

// The input without the keypoint adds no displacement, but its weight still counts. Weights 3 and
// 1 give 3 / (3 + 1) = 0.75 of the shift, or (3, -6, 9); without weights each input counts half,
// which gives (2, -4, 6).
TEST(AverageStructureDeformations, KeypointDisplacementIsDividedByTheSumOfAllWeights)
{
    const Eigen::Vector3d position(1, 2, 3), shift(4, -8, 12);
    std::vector<AnatomicalStructureDeformation> inputs;
    inputs.emplace_back(ScaledIso3());
    inputs.back().keypointDisplacements["k"] = {position, shift};
    inputs.emplace_back(ScaledIso3());

    const AnatomicalStructureDeformation weighted = averageDeformations(inputs, std::vector<double>{3, 1}, nullptr);
    // Exact, because a single input holds the keypoint and there is nothing to average its
    // position with.
    EXPECT_EQ(weighted.keypointDisplacements.at("k").first, position);
    EXPECT_LE((weighted.keypointDisplacements.at("k").second - 0.75 * shift).norm(), 1e-12);

    const AnatomicalStructureDeformation equal = averageDeformations(inputs, std::nullopt, nullptr);
    EXPECT_LE((equal.keypointDisplacements.at("k").second - 0.5 * shift).norm(), 1e-12);
}

TEST(AverageStructureDeformations, KeypointPositionIsThePlainMeanOfItsHolders)
{
    std::vector<AnatomicalStructureDeformation> inputs;
    for (const double x : {0.0, 4.0})
    {
        inputs.emplace_back(ScaledIso3());
        inputs.back().keypointDisplacements["k"] = {Eigen::Vector3d(x, 0, 0), Eigen::Vector3d(x, 0, 0)};
    }
    inputs.emplace_back(ScaledIso3());
    // The position ignores the weights and the input without the keypoint: (0 + 4) / 2 = 2. The
    // displacement uses both: (1 * 0 + 3 * 4) / (1 + 3 + 4) = 1.5.
    const AnatomicalStructureDeformation average = averageDeformations(inputs, std::vector<double>{1, 3, 4}, nullptr);
    EXPECT_LE((average.keypointDisplacements.at("k").first - Eigen::Vector3d(2, 0, 0)).norm(), 1e-12);
    EXPECT_LE((average.keypointDisplacements.at("k").second - Eigen::Vector3d(12.0 / 8.0, 0, 0)).norm(), 1e-12);
}

// The second input has no part "m" and stands in as an identity without displacements. At equal
// weights the shift (4, 0, -2) becomes (2, 0, -1) and both displacements are halved.
TEST(AverageStructureDeformations, MeshPartOfOneInputIsBlendedHalfWithTheIdentity)
{
    const Points displacements = {{1, 0, 0}, {0, 2, 0}};
    std::vector<AnatomicalStructureDeformation> inputs;
    inputs.emplace_back(ScaledIso3());
    inputs.back().meshDeformations.emplace("m", AnatomicalStructurePointwiseDeformation(translationBy(4, 0, -2), displacements));
    inputs.emplace_back(ScaledIso3());
    const AnatomicalStructureDeformation average = averageDeformations(inputs, std::nullopt, nullptr);

    const AnatomicalStructurePointwiseDeformation& part = average.meshDeformations.at("m");
    expectSameMapping(part.linearPart, translationBy(2, 0, -1), 1e-12);
    // Fatal on failure, because the optional list is dereferenced and indexed right after.
    ASSERT_TRUE(part.displacements);
    ASSERT_EQ(part.displacements->size(), 2u);
    EXPECT_LE(((*part.displacements)[0] - Eigen::Vector3d(0.5, 0, 0)).norm(), 1e-12);
    EXPECT_LE(((*part.displacements)[1] - Eigen::Vector3d(0, 1, 0)).norm(), 1e-12);
    // A kind of part that no input has must not appear in the average.
    EXPECT_FALSE(average.denseDeformation);
}

TEST(AverageStructureDeformations, PartsAreReexpressedUnderTheAveragedGlobalPart)
{
    // Two inputs whose parts differ only in how they split the same motion between global and
    // pointwise part: the average carries points exactly as both do.
    const ScaledIso3 motion({1, 0, 0}, rotationAbout({0, 0, 1}, 0.3), {2, 1, 0}, 1.4);
    const ScaledIso3 first({0, 2, 0}, rotationAbout({1, 0, 0}, 0.2), {0, 0, 1}, 0.8);
    std::vector<AnatomicalStructureDeformation> inputs;
    inputs.emplace_back(first);
    // The global part is applied after the spline's part, so first * (first.inverse() * motion)
    // equals motion. The second input reaches the same motion with an identity global part.
    inputs.back().splineDeformations.emplace("s", AnatomicalStructurePointwiseDeformation(first.inverse() * motion, std::nullopt));
    inputs.emplace_back(ScaledIso3());
    inputs.back().splineDeformations.emplace("s", AnatomicalStructurePointwiseDeformation(motion, std::nullopt));
    const AnatomicalStructureDeformation average = averageDeformations(inputs, std::nullopt, nullptr);
    // The averaged global part lies between the first one and the identity. Averaging the spline
    // parts as they stand would not fit it; each has to be rewritten relative to it first, and
    // then both become the same transform.
    expectSameMapping(average.globalPart * average.splineDeformations.at("s").linearPart, motion, 1e-9);
}

// The re-fit works on displaced points. With no displacements in the inputs there is nothing to
// move, so the result is exactly the plain average of the transforms, and no displacement list is
// made up.
TEST(AverageStructureDeformations, ReferenceWithoutDisplacementsMakesNoRefit)
{
    const auto mesh = referenceMesh(meshPoints);
    const std::vector<AnatomicalStructurePointwiseDeformation> inputs = {
        AnatomicalStructurePointwiseDeformation(ScaledIso3({0, 0, 0}, rotationAbout({0, 1, 0}, 0.5), {1, 0, 0}, 1.2), std::nullopt),
        AnatomicalStructurePointwiseDeformation(translationBy(0, 3, 0), std::nullopt)};
    const AnatomicalStructurePointwiseDeformation average = averageDeformations(inputs, std::nullopt, mesh.get());
    expectSameFields(average.linearPart, averageScaledIso3({inputs[0].linearPart, inputs[1].linearPart}), 0.0);
    EXPECT_FALSE(average.displacements);
}

TEST(AverageStructureDeformations, RefitMovesTheSimilarityOutOfTheDisplacements)
{
    // Displacements that are a similarity in disguise: the re-fit to the mesh's world points
    // recovers it as the linear part and leaves no displacement.
    const ScaledIso3 hidden({3, 3, 3}, rotationAbout({1, 1, 0}, 0.25), {1, 0, -1}, 1.1);
    Points displacements;
    for (const Eigen::Vector3d& p : meshPoints)
        displacements.push_back(hidden * p - p);
    // Held in a variable for the whole test, because the call below receives just the bare
    // pointer.
    const auto mesh = referenceMesh(meshPoints);
    const AnatomicalStructurePointwiseDeformation average =
        averageDeformations({AnatomicalStructurePointwiseDeformation(ScaledIso3(), displacements)}, std::vector<double>{1.0},
                            mesh.get());
    expectSameMapping(average.linearPart, hidden, 1e-9);
    // The list stays present after the re-fit, with entries that are practically zero.
    ASSERT_TRUE(average.displacements);
    for (const Eigen::Vector3d& d : *average.displacements)
        EXPECT_LE(d.norm(), 1e-9);
}

// The first point gets 1 * (1, 0, 0) + 2 * (0, 1, 0) = (1, 2, 0). The second exists in one list
// only and gets 2 * (0, 0, 1) = (0, 0, 2). The third input has weight 5 but no list, and adds
// nothing; a division by the sum of the weights would have shown as an eighth of these values.
TEST(AverageStructureDeformations, ShorterDisplacementListsCountAsZerosAndWeightsAreNotNormalised)
{
    const std::vector<AnatomicalStructurePointwiseDeformation> inputs = {
        AnatomicalStructurePointwiseDeformation(ScaledIso3(), Points{{1, 0, 0}}),
        AnatomicalStructurePointwiseDeformation(ScaledIso3(), Points{{0, 1, 0}, {0, 0, 1}}),
        AnatomicalStructurePointwiseDeformation(ScaledIso3(), std::nullopt)};
    const AnatomicalStructurePointwiseDeformation sum = averageDeformations(inputs, std::vector<double>{1, 2, 5});
    ASSERT_TRUE(sum.displacements);
    EXPECT_EQ(*sum.displacements, (Points{{1, 2, 0}, {0, 0, 2}}));
}

TEST(AverageStructureDeformations, ReferenceOfAnotherPointCountIsNotUsed)
{
    // Three equal displacements against a mesh of five vertices. Had a re-fit taken place, the
    // common shift (1, 0, 0) would have gone into the linear part, so finding both unchanged shows
    // that the reference was set aside.
    const Points displacements(3, Eigen::Vector3d(1, 0, 0));
    const auto mesh = referenceMesh(meshPoints);
    Spline spline;
    // The references tried are a mesh of the wrong size, a spline to which no points were added
    // and a null pointer. The cast gives the null pointer the mesh type, so that it reaches the
    // average as a mesh that is not there.
    for (const auto& reference : {PointwiseAverageReference(mesh.get()), PointwiseAverageReference(&spline),
                                  PointwiseAverageReference(static_cast<const Mesh*>(nullptr))})
    {
        const AnatomicalStructurePointwiseDeformation average = averageDeformations(
            {AnatomicalStructurePointwiseDeformation(translationBy(0, 1, 0), displacements)}, std::vector<double>{1.0}, reference);
        expectSameFields(average.linearPart, translationBy(0, 1, 0), 0.0);
        EXPECT_EQ(*average.displacements, displacements);
    }
}

// All three parts carry the same hidden rotation, but the reference holds one object, a mesh under
// "m". The mesh part "other" fails on the key and the point cloud part "m" fails on the kind, so
// both keep their identity linear part.
TEST(AverageStructureDeformations, ReferenceStructureObjectIsTakenByKindAndKey)
{
    const ScaledIso3 hidden({0, 0, 0}, rotationAbout({0, 0, 1}, 0.4), {0, 0, 0}, 1.0);
    Points displacements;
    for (const Eigen::Vector3d& p : meshPoints)
        displacements.push_back(hidden * p - p);
    GenericAnatomicalStructure reference("s");
    reference.meshes().set("m", referenceMesh(meshPoints));
    std::vector<AnatomicalStructureDeformation> inputs;
    inputs.emplace_back(ScaledIso3());
    for (const char* key : {"m", "other"})
        inputs.back().meshDeformations.emplace(key, AnatomicalStructurePointwiseDeformation(ScaledIso3(), displacements));
    inputs.back().pointCloudDeformations.emplace("m", AnatomicalStructurePointwiseDeformation(ScaledIso3(), displacements));

    const AnatomicalStructureDeformation average = averageDeformations(inputs, std::vector<double>{1.0}, &reference);
    expectSameMapping(average.meshDeformations.at("m").linearPart, hidden, 1e-9);
    expectSameFields(average.meshDeformations.at("other").linearPart, ScaledIso3(), 0.0);
    expectSameFields(average.pointCloudDeformations.at("m").linearPart, ScaledIso3(), 0.0);
}

// One input with two weights cannot be paired up. The input has both a shift and a keypoint
// displacement, so an identity without either shows that it was dropped altogether rather than
// averaged with the first weight.
TEST(AverageStructureDeformations, WeightsOfTheWrongLengthGiveTheIdentity)
{
    std::vector<AnatomicalStructureDeformation> inputs;
    inputs.emplace_back(translationBy(1, 0, 0));
    inputs.back().keypointDisplacements["k"] = {Eigen::Vector3d::Zero(), Eigen::Vector3d(1, 0, 0)};
    const AnatomicalStructureDeformation average = averageDeformations(inputs, std::vector<double>{1, 1}, nullptr);
    expectSameMapping(average.globalPart, ScaledIso3());
    EXPECT_TRUE(average.isLinear());
}
}    // namespace
