/*
 * Checks how the structures of two collections are paired by identifier and which deformation is
 * derived from the pairs. A table of identifier lists drives the pairing alone; the other tests
 * build a target and a source from keypoints or meshes, construct an ASCDeformation and read its
 * linear part and its entries per structure. The target is passed before the source, and the
 * result maps source points onto the target. The warning about ambiguous pairs is given once per
 * process, so the tests concerned with it run their code in a process of their own and report
 * through its exit code.
 */
#include "deformation/ASCDeformation.h"

#include "tests/deformation/CollectionDeformationTesting.h"
#include "tests/support/ScaledIso3Expectations.h"

#include <gtest/gtest.h>

#include <cstdlib>
#include <thread>
#include <tuple>

using namespace Revududu;
using namespace Revududu::Testing;

namespace
{
using Pair = std::tuple<int, int, bool>;

// One row of the table. The name becomes part of the test's name, so it has to be unique and made
// of letters and digits. An expected triple holds the index in the first list, the index in the
// second or -1 for no partner, and whether the match is unique.
struct CorrespondenceCase
{
    const char* name;
    std::vector<std::string> first;
    std::vector<std::string> second;
    bool includeMissing;
    std::vector<Pair> expected;
};

class CorrespondenceTest : public testing::TestWithParam<CorrespondenceCase>
{
};

TEST_P(CorrespondenceTest, PairsByIdentifierInOrderOfFirstOccurrence)
{
    const CorrespondenceCase& c = GetParam();
    const auto first = collectionOf(c.first);
    const auto second = collectionOf(c.second);
    std::vector<Pair> pairs;
    for (const ASCDeformation::ASCorrespondence& found :
         ASCDeformation::getCorrespondingStructures(*first, *second, c.includeMissing))
        pairs.emplace_back(found.firstIndex, found.secondIndex, found.unique);
    EXPECT_EQ(pairs, c.expected);
}

// In the first row x occurs once in both lists and gives (0, 1, true); y occurs twice in both, so
// its first occurrences pair as (1, 0) and its second as (2, 2), neither unique. A single
// occurrence in the second list is matched by every x of the first. Three against two pair
// nothing. In the last row both r pairs come out before a, although a stands between them.
INSTANTIATE_TEST_SUITE_P(
    Table, CorrespondenceTest,
    testing::Values(
        CorrespondenceCase{"RepeatedAfterUnique", {"x", "y", "y"}, {"y", "x", "y"}, false,
                           {{0, 1, true}, {1, 0, false}, {2, 2, false}}},
        CorrespondenceCase{"SingleMatchBypassesHandledSet", {"x", "x"}, {"x"}, false, {{0, 0, true}, {1, 0, true}}},
        CorrespondenceCase{"UnequalRepeatsPairNothing", {"y", "y", "y"}, {"y", "y"}, false, {}},
        CorrespondenceCase{"MissingIncluded", {"z"}, {}, true, {{0, -1, true}}},
        CorrespondenceCase{"MissingLeftOut", {"z"}, {}, false, {}},
        CorrespondenceCase{"EveryMissingRepeatIncluded", {"a", "z", "z"}, {"a"}, true,
                           {{0, 0, true}, {1, -1, true}, {2, -1, true}}},
        CorrespondenceCase{"RepeatsStandTogether", {"r", "a", "r"}, {"r", "r", "a"}, false,
                           {{0, 0, false}, {2, 1, false}, {1, 2, true}}}),
    [](const testing::TestParamInfo<CorrespondenceCase>& info) { return std::string(info.param.name); });

// Source and target of one structure "a" whose keypoints do not move rigidly (so that an entry
// stays), and of an identifier "r" held twice by both.
struct RepeatedIdentifierScene
{
    GenericASC target;
    GenericASC source;

    RepeatedIdentifierScene()
    {
        // From source to target p, q and s move by (-1, 0, 0), while t also goes from height 10 to
        // 13. The distance from p to t changes and that from p to q does not, so no similarity
        // fits all four and displacements remain.
        addWithKeypoints(target, "a", {{"p", {0, 0, 0}}, {"q", {10, 0, 0}}, {"s", {0, 10, 0}}, {"t", {0, 0, 13}}});
        addWithKeypoints(source, "a", {{"p", {1, 0, 0}}, {"q", {11, 0, 0}}, {"s", {1, 10, 0}}, {"t", {1, 0, 10}}});
        // Both collections get the same two structures, 5 apart, so they can be paired by
        // occurrence but not uniquely.
        for (GenericASC* collection : {&target, &source})
            for (int k = 0; k < 2; ++k)
                addWithKeypoints(*collection, "r", spreadKeypoints({5.0 * k, 0, 0}));
    }
};

TEST(ASCDeformationConstruction, RepeatedIdentifierGetsNoEntryWhileOthersAreDeformed)
{
    RepeatedIdentifierScene scene;
    const ASCDeformation deformation(scene.target, scene.source, false, false);

    EXPECT_FALSE(deformation.structureDeformations.contains("r"));
    ASSERT_TRUE(deformation.structureDeformations.contains("a"));
    const AnatomicalStructureDeformation& a = deformation.structureDeformations.at("a");
    for (const auto& [key, entry] : scene.source.anatomicalStructure(0)->keypoints())
    {
        // The order matters: the displacement is added in the source's own coordinates, then the
        // structure's global part is applied, and the linear part common to all comes last.
        // Structure 0 is "a" on both sides because it was added first.
        const Eigen::Vector3d displacement = a.keypointDisplacements.at(key).second;
        const Eigen::Vector3d carried = deformation.linearPart * (a.globalPart * Eigen::Vector3d(entry.value() + displacement));
        EXPECT_LE((carried - keypointOf(*scene.target.anatomicalStructure(0), key)).norm(), 1e-9) << key;
    }
}

TEST(ASCDeformationConstruction, WarnsOfMultipleCorrespondencesOncePerProcessFromAnyThread)
{
    // The threadsafe style runs the test binary anew for the statement, while the fast style would
    // fork this process with the warning possibly already used. Expectations failing in the child
    // would not reach the parent, so the outcome is passed as exit code 0 or 1.
    GTEST_FLAG_SET(death_test_style, "threadsafe");
    // A fresh process, so that no earlier test has used up the one warning.
    EXPECT_EXIT(
        {
            RepeatedIdentifierScene scene;
            ScopedLogCapture log;
            { const ASCDeformation first(scene.target, scene.source, false, false); }
            const std::vector<std::string> afterFirst = deformationMessages(log, Log::Warning);
            std::vector<std::thread> threads;
            for (int t = 0; t < 4; ++t)
                threads.emplace_back([&scene] { const ASCDeformation again(scene.target, scene.source, false, false); });
            for (std::thread& thread : threads)
                thread.join();
            const bool once = afterFirst == std::vector<std::string>{"Skipping registration with multiple correspondences"} &&
                              deformationMessages(log, Log::Warning).size() == 1 && log.messages().size() == 1;
            std::exit(once ? 0 : 1);
        },
        testing::ExitedWithCode(0), "");
}

TEST(ASCDeformationConstruction, WarningIsUsedUpEvenWhenTheLogDeclinesIt)
{
    GTEST_FLAG_SET(death_test_style, "threadsafe");
    // The first construction meets the ambiguous pair while the category lets only errors through,
    // so its warning is dropped. After the level is reset the second one must stay silent too,
    // which shows that the one warning is spent on the attempt and not on the output.
    EXPECT_EXIT(
        {
            RepeatedIdentifierScene scene;
            Log::setCategoryLevel("RivizedPlugin.ASCDeformation", Log::Error);
            { const ASCDeformation declined(scene.target, scene.source, false, false); }
            Log::setCategoryLevel("RivizedPlugin.ASCDeformation", 0);
            ScopedLogCapture log;
            { const ASCDeformation again(scene.target, scene.source, false, false); }
            std::exit(log.messages().empty() ? 0 : 1);
        },
        testing::ExitedWithCode(0), "");
}

TEST(ASCDeformationConstruction, OnlyContributingLeavesOutStructuresThatDoNotContribute)
{
    for (const bool onlyContributing : {true, false})
    {
        // The keypoints are 10 apart in the target and 12 in the source, so no rigid motion
        // explains them. Only the source structures carry the attribute, and "b" has to be kept
        // with either setting of the flag.
        GenericASC target, source;
        addWithKeypoints(target, "a", {{"p", {0, 0, 0}}, {"q", {10, 0, 0}}});
        addWithKeypoints(target, "b", {{"p", {0, 0, 0}}, {"q", {10, 0, 0}}});
        addWithKeypoints(source, "a", {{"p", {1, 0, 0}}, {"q", {13, 0, 0}}})
            ->attributes()
            .setParam("_contributesToRegistration", false);
        addWithKeypoints(source, "b", {{"p", {1, 0, 0}}, {"q", {13, 0, 0}}})
            ->attributes()
            .setParam("_contributesToRegistration", true);
        const ASCDeformation deformation(target, source, false, onlyContributing);
        EXPECT_EQ(deformation.structureDeformations.contains("a"), !onlyContributing);
        EXPECT_TRUE(deformation.structureDeformations.contains("b"));
    }
}

TEST(ASCDeformationConstruction, RecoversTheCommonSimilarityFromReferenceKeypoints)
{
    // One keypoint per structure: each structure alone only knows a translation, the three
    // together fix the similarity that moved the whole collection.
    const ScaledIso3 motion({2, 1, 0}, rotationAbout({1, 2, 3}, 0.4), {5, -3, 2}, 1.3);
    GenericASC target, source;
    // The three points do not lie on one line; otherwise the rotation about that line would stay
    // open and the motion could not be recovered.
    const std::vector<Eigen::Vector3d> points = {{0, 0, 0}, {40, 0, 0}, {0, 25, 10}};
    for (std::size_t i = 0; i < points.size(); ++i)
    {
        const std::string identifier = "s" + std::to_string(i);
        addWithKeypoints(source, identifier, {{"k", points[i]}});
        // The target is the moved source, so the linear part must equal the motion itself and not
        // its inverse.
        addWithKeypoints(target, identifier, {{"k", motion * points[i]}});
    }
    const ASCDeformation deformation(target, source, false, false);
    expectSameMapping(deformation.linearPart, motion, 1e-9);
}

TEST(ASCDeformationConstruction, RigidWithFewerThanThreeReferencePointsHasScaleOne)
{
    // Structures of one mesh each, scaled by 2: every entry counts its one global centre.
    for (const bool rigid : {true, false})
    {
        GenericASC target, source;
        for (const char* identifier : {"a", "b"})
        {
            auto sourceMesh = std::make_unique<Mesh>();
            auto targetMesh = std::make_unique<Mesh>();
            for (const Eigen::Vector3d& p : {Eigen::Vector3d(0, 0, 0), Eigen::Vector3d(4, 0, 0), Eigen::Vector3d(0, 3, 1)})
            {
                sourceMesh->addVertex(p);
                // Doubles the mesh and shifts it, so (4, 0, 0) becomes (9, 1, 1).
                targetMesh->addVertex(2.0 * p + Eigen::Vector3d(1, 1, 1));
            }
            addGeneric(source, identifier)->meshes().set("m", std::move(sourceMesh));
            addGeneric(target, identifier)->meshes().set("m", std::move(targetMesh));
        }
        // Two structures give two reference points, one short of three. The rigid case is compared
        // exactly because its scale is set to 1 and not estimated; otherwise the factor of 2 is
        // recovered up to rounding.
        const ASCDeformation deformation(target, source, rigid, false);
        if (rigid)
            EXPECT_EQ(deformation.linearPart.scale, 1.0);
        else
            EXPECT_NEAR(deformation.linearPart.scale, 2.0, 1e-9);
    }
}
}    // namespace
