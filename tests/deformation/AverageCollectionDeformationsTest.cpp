/*
 * Checks how several collection deformations are averaged into one: the linear parts with each
 * other, and the structure entries by identifier, over the union of the inputs' identifiers. An
 * input that lacks an identifier takes part as an identity. An optional reference collection
 * supplies the points with which a rotation hidden in displacements can be moved into a part's
 * linear transform. Inputs are passed either as a list of values or as a list of pointers to
 * deformations that the test keeps alive.
 */
#include "deformation/AverageCollectionDeformations.h"

#include "platform/data/Mesh.h"
#include "tests/deformation/CollectionDeformationTesting.h"
#include "tests/support/ScaledIso3Expectations.h"

#include <gtest/gtest.h>

using namespace Revududu;
using namespace Revududu::Testing;

namespace
{
TEST(AverageCollectionDeformations, ZeroInputsWarnAndGiveTheIdentity)
{
    ScopedLogCapture log;
    const ASCDeformation average = averageDeformations(std::vector<const ASCDeformation*>{}, std::nullopt, nullptr);
    EXPECT_EQ(deformationMessages(log, Log::Warning),
              std::vector<std::string>{"Attempted to average zero deformations, returning identity"});
    expectSameFields(average.linearPart, ScaledIso3(), 0.0);
    EXPECT_TRUE(average.structureDeformations.empty());
}

TEST(AverageCollectionDeformations, IdentifierOfOneInputIsAveragedWithIdentities)
{
    std::vector<ASCDeformation> inputs;
    inputs.emplace_back(translationBy(2, 0, 0));
    inputs.back().structureDeformations.emplace("x", AnatomicalStructureDeformation(translationBy(0, 4, 0)));
    inputs.back().structureDeformations.at("x").keypointDisplacements["k"] = {Eigen::Vector3d(1, 1, 1),
                                                                              Eigen::Vector3d(0, 0, 6)};
    inputs.emplace_back(translationBy(0, 0, 0));
    inputs.back().structureDeformations.emplace("y", AnatomicalStructureDeformation(translationBy(0, 0, 8)));

    // Transforms are combined with the weights as given, whereas keypoint displacements are
    // divided by the sum of the weights. With weights 1 and 1 the shifts (2, 0, 0), (0, 4, 0) and
    // (0, 0, 8) therefore come out whole, but the displacement (0, 0, 6) becomes (1 * 6 + 1 * 0) /
    // 2 = 3 along z.
    const ASCDeformation average = averageDeformations(inputs, std::vector<double>{1, 1}, nullptr);
    expectSameMapping(average.linearPart, translationBy(2, 0, 0));
    ASSERT_EQ(average.structureDeformations.size(), 2u);
    const AnatomicalStructureDeformation& x = average.structureDeformations.at("x");
    expectSameMapping(x.globalPart, translationBy(0, 4, 0));
    EXPECT_EQ(x.keypointDisplacements.at("k").second, Eigen::Vector3d(0, 0, 3));
    expectSameMapping(average.structureDeformations.at("y").globalPart, translationBy(0, 0, 8));
    // The inputs are only read.
    EXPECT_EQ(inputs[0].structureDeformations.at("x").keypointDisplacements.at("k").second, Eigen::Vector3d(0, 0, 6));
}

// Without weights a single input counts in full, so rotation, shift and scale must all survive the
// averaging, within 1e-9.
TEST(AverageCollectionDeformations, SingleInputKeepsItsMotion)
{
    const ScaledIso3 linear({1, 0, 0}, rotationAbout({1, 2, 0}, 0.7), {0, 1, 0}, 1.3);
    ASCDeformation input(linear);
    input.structureDeformations.emplace("s", AnatomicalStructureDeformation(ScaledIso3({0, 0, 4}, rotationAbout({0, 0, 1}, 0.1), {1, 0, 0}, 0.9)));
    const ASCDeformation average = averageDeformations(std::vector<const ASCDeformation*>{&input}, std::nullopt, nullptr);
    expectSameMapping(average.linearPart, linear, 1e-9);
    expectSameMapping(average.structureDeformations.at("s").globalPart, input.structureDeformations.at("s").globalPart, 1e-9);
}

TEST(AverageCollectionDeformations, ReferenceStructureIsTakenByIdentifier)
{
    // Displacements that hide a rotation are re-fitted only for the structure whose reference
    // mesh matches them.
    const std::vector<Eigen::Vector3d> points = {{0, 0, 0}, {9, 0, 0}, {0, 7, 0}, {0, 0, 5}};
    // The rotation axis is the x axis, so the first two points get no displacement and the other
    // two carry all of it. The four points do not lie in one plane, which leaves the fit a single
    // answer.
    const ScaledIso3 hidden({0, 0, 0}, rotationAbout({1, 0, 0}, 0.3), {0, 0, 0}, 1.0);
    std::vector<Eigen::Vector3d> displacements;
    for (const Eigen::Vector3d& p : points)
        displacements.push_back(hidden * p - p);
    ASCDeformation input{ScaledIso3()};
    for (const char* identifier : {"with reference", "without"})
    {
        // Both identifiers receive the same data, so a difference between their results can come
        // from the reference alone.
        input.structureDeformations.emplace(identifier, AnatomicalStructureDeformation(ScaledIso3()));
        input.structureDeformations.at(identifier).meshDeformations.emplace(
            "m", AnatomicalStructurePointwiseDeformation(ScaledIso3(), displacements));
    }
    GenericASC reference;
    auto mesh = std::make_unique<Mesh>();
    for (const Eigen::Vector3d& p : points)
        mesh->addVertex(p);
    // Added first, so that a reference taken by position rather than by identifier would be a
    // structure without the mesh.
    addGeneric(reference, "unrelated");
    addGeneric(reference, "with reference")->meshes().set("m", std::move(mesh));

    const ASCDeformation average = averageDeformations(std::vector<const ASCDeformation*>{&input}, std::vector<double>{1.0}, &reference);
    expectSameMapping(average.structureDeformations.at("with reference").meshDeformations.at("m").linearPart, hidden, 1e-9);
    expectSameFields(average.structureDeformations.at("without").meshDeformations.at("m").linearPart, ScaledIso3(), 0.0);

    // With no reference at all, the structure that was re-fitted above keeps its identity linear
    // part, and the rotation stays in the displacements.
    const ASCDeformation unreferenced = averageDeformations(std::vector<const ASCDeformation*>{&input}, std::vector<double>{1.0}, nullptr);
    expectSameFields(unreferenced.structureDeformations.at("with reference").meshDeformations.at("m").linearPart, ScaledIso3(), 0.0);
}
}    // namespace
