/*
 * Checks an alignment that moves a moving collection onto a fixed one by a single translation,
 * shared by its structures. Structures paired by identifier each give an estimate, fixed minus
 * moving, and the median of these, taken per axis, is applied. The tests follow the order of
 * sources for an estimate: shared keypoints, then objects under one key, then structure centres,
 * and the collection centres when no identifier is common. Positions are read back from the moving
 * collection, since the method changes it in place. The last test needs a process of its own,
 * because the warning it counts is given once per process.
 */
#include "registration/AlignStructuresByTranslation.h"

#include "tests/deformation/CollectionDeformationTesting.h"

#include "platform/core/ScopedLogCapture.h"
#include "platform/data/PointCloud.h"

#include <Eigen/Geometry>
#include <gtest/gtest.h>

#include <cstdlib>

using namespace Revududu;
using namespace Revududu::Testing;
using Revududu::ASCRegistrationMethods::AlignStructuresByTranslation;

namespace
{
// Where a moving structure's first keypoint went.
Eigen::Vector3d movedBy(const AnatomicalStructureCollection& moving, int index, const Eigen::Vector3d& before)
{
    // Takes the first entry without a check, so the structure must bear at least one keypoint; the
    // callers give each structure just "p".
    return moving.anatomicalStructure(index)->keypoints().begin()->second.value() - before;
}

// The first vertex of the structure's mesh under the key, in world coordinates.
Eigen::Vector3d worldVertex(const AnatomicalStructure& structure, const std::string& key)
{
    // The key must be present and its mesh must have a vertex. Applying the mesh's matrix gives
    // the right place whether an alignment changed the vertices or the matrix.
    const Mesh& mesh = *structure.meshes()[key].value();
    return (mesh.matrixToWorld() * mesh.vertex(0).homogeneous()).head<3>();
}

// One estimate per structure pair, and the common translation expected from them.
struct MedianCase
{
    // Ends up in the test's name, so it must be unique and hold only letters, digits and
    // underscores.
    std::string name;
    std::vector<Eigen::Vector3d> estimates;
    Eigen::Vector3d expected;
};

// GoogleTest finds this by argument-dependent lookup; without it a failing case would be shown as
// raw bytes.
void PrintTo(const MedianCase& c, std::ostream* os)
{
    *os << c.name;
}

class AlignStructuresByTranslationMedianTest : public ::testing::TestWithParam<MedianCase>
{
};
}    // namespace

TEST_P(AlignStructuresByTranslationMedianTest, MovesEveryStructureByTheMedianOfThePairEstimates)
{
    const MedianCase& c = GetParam();
    GenericASC fixed, moving;
    for (std::size_t i = 0; i < c.estimates.size(); ++i)
    {
        // Each pair lies elsewhere, so only the difference within a pair yields its estimate. In
        // the third case pair 1 has its origin at (40, -3, 1.5) and its fixed point at (43, -13,
        // 5.5), which gives (3, -10, 4).
        const Eigen::Vector3d origin(40.0 * double(i), -3.0 * double(i), 1.5);
        const std::string identifier = "S" + std::to_string(i);
        addWithKeypoints(fixed, identifier, {{"p", origin + c.estimates[i]}});
        addWithKeypoints(moving, identifier, {{"p", origin}});
    }

    AlignStructuresByTranslation method;
    ASSERT_TRUE(method.computeRegistration(fixed, moving));
    for (std::size_t i = 0; i < c.estimates.size(); ++i)
    {
        const Eigen::Vector3d origin(40.0 * double(i), -3.0 * double(i), 1.5);
        // Adding an estimate to an origin and subtracting it again may round, hence a tolerance
        // rather than equality.
        EXPECT_LE((movedBy(moving, int(i), origin) - c.expected).norm(), 1e-12) << "structure " << i;
    }
}

// The median is the sorted element at index n / 2: for {1, 3} that is index 1, so 3 and not the
// mean 2. With independent axes, x {1, 2, 3}, y {-10, 0, 10} and z {-2, 4, 5} give (2, 0, 4),
// which is none of the three estimates.
INSTANTIATE_TEST_SUITE_P(
    Estimates, AlignStructuresByTranslationMedianTest,
    ::testing::Values(MedianCase{"EvenCountTakesTheUpperMiddle", {{1, 0, 0}, {3, 0, 0}}, {3, 0, 0}},
                      MedianCase{"OddCountTakesTheMiddle", {{5, 0, 0}, {1, 0, 0}, {3, 0, 0}}, {3, 0, 0}},
                      MedianCase{"AxesAreIndependent", {{1, 10, -2}, {3, -10, 4}, {2, 0, 5}}, {2, 0, 4}},
                      MedianCase{"OneEstimateIsAppliedUnchanged", {{7, -1, 2.5}}, {7, -1, 2.5}}),
    [](const ::testing::TestParamInfo<MedianCase>& info) { return info.param.name; });

TEST(AlignStructuresByTranslationTest, SharedKeypointsWinOverSharedMeshes)
{
    GenericASC fixed, moving;
    // The shared "a" asks for (2, 0, 0) and the shared mesh for (50, 0, 0). The far keypoints
    // borne by one side only would show up in the result if they entered the estimate.
    AnatomicalStructure* f = addWithKeypoints(fixed, "L1", {{"a", {2, 0, 0}}, {"only fixed", {500, 0, 0}}});
    AnatomicalStructure* m = addWithKeypoints(moving, "L1", {{"a", {0, 0, 0}}, {"only moving", {0, -500, 0}}});
    f->meshes().set("body", meshAt("body", {50, 0, 0}));
    m->meshes().set("body", meshAt("body", {0, 0, 0}));

    AlignStructuresByTranslation method;
    ASSERT_TRUE(method.computeRegistration(fixed, moving));
    EXPECT_EQ(keypointOf(*m, "a"), Eigen::Vector3d(2, 0, 0));
    EXPECT_EQ(keypointOf(*m, "only moving"), Eigen::Vector3d(2, -500, 0));
}

TEST(AlignStructuresByTranslationTest, ObjectsUnderOneKeyWinOverWholeStructures)
{
    GenericASC fixed, moving;
    AnatomicalStructure* f = addGeneric(fixed, "L1");
    AnatomicalStructure* m = addGeneric(moving, "L1");
    // Point clouds come before meshes; the unshared mesh would pull the structure centres.
    f->pointClouds().set("surface", std::make_unique<PointCloud>(std::vector<Eigen::Vector3d>{{0, 0, 0}, {0, 0, 8}}));
    // The shared clouds differ by (0, -6, 0), so the unshared mesh goes from y = 900 to 894.
    m->pointClouds().set("surface", std::make_unique<PointCloud>(std::vector<Eigen::Vector3d>{{0, 6, 0}, {0, 6, 8}}));
    f->meshes().set("body", meshAt("body", {0, 0, 0}));
    m->meshes().set("other", meshAt("other", {0, 900, 0}));

    AlignStructuresByTranslation method;
    ASSERT_TRUE(method.computeRegistration(fixed, moving));
    EXPECT_EQ(worldVertex(*m, "other"), Eigen::Vector3d(0, 894, 0));
}

TEST(AlignStructuresByTranslationTest, WithoutAnySharedKeyTheStructureCentresDecide)
{
    GenericASC fixed, moving;
    // The keys differ, so the centres (10, 0, 0) and (0, 4, 0) give the translation (10, -4, 0).
    addGeneric(fixed, "L1")->meshes().set("m1", meshAt("m1", {10, 0, 0}));
    AnatomicalStructure* m = addGeneric(moving, "L1");
    m->meshes().set("m2", meshAt("m2", {0, 4, 0}));

    AlignStructuresByTranslation method;
    ASSERT_TRUE(method.computeRegistration(fixed, moving));
    EXPECT_EQ(worldVertex(*m, "m2"), Eigen::Vector3d(10, 0, 0));
}

TEST(AlignStructuresByTranslationTest, FlagsDecideWhoEstimatesAndWhoMoves)
{
    GenericASC fixed, moving;
    addWithKeypoints(fixed, "A", {{"p", {1, 0, 0}}});
    addWithKeypoints(fixed, "B", {{"p", {100, 0, 0}}});
    addWithKeypoints(fixed, "C", {{"p", {3, 0, 0}}});
    addWithKeypoints(moving, "A", {{"p", {0, 0, 0}}});
    addWithKeypoints(moving, "B", {{"p", {0, 0, 0}}})->attributes().setParam("_contributesToRegistration", false);
    addWithKeypoints(moving, "C", {{"p", {0, 0, 0}}})->attributes().setParam("_frozen", true);

    // The estimates are 1 (A) and 3 (C, frozen but contributing): the median is 3.
    AlignStructuresByTranslation method;
    ASSERT_TRUE(method.computeRegistration(fixed, moving));
    // A and B both move by the common 3, B although it gave no estimate. C stays at its place, yet
    // without its estimate A's 1 alone would have decided.
    EXPECT_EQ(keypointOf(*moving.anatomicalStructure(0), "p"), Eigen::Vector3d(3, 0, 0));
    EXPECT_EQ(keypointOf(*moving.anatomicalStructure(1), "p"), Eigen::Vector3d(3, 0, 0));
    EXPECT_EQ(keypointOf(*moving.anatomicalStructure(2), "p"), Eigen::Vector3d(0, 0, 0));
}

TEST(AlignStructuresByTranslationTest, WithoutCommonIdentifiersTheCollectionCentresDecide)
{
    GenericASC fixed, moving;
    // The fixed centre is the mean of both keypoints, (15, 0, 0); less the moving centre (0, 1, 0)
    // that makes a translation of (15, -1, 0).
    addWithKeypoints(fixed, "A", {{"p", {10, 0, 0}}, {"q", {20, 0, 0}}});
    addWithKeypoints(moving, "B", {{"p", {0, 1, 0}}});

    AlignStructuresByTranslation method;
    ASSERT_TRUE(method.computeRegistration(fixed, moving));
    EXPECT_EQ(keypointOf(*moving.anatomicalStructure(0), "p"), Eigen::Vector3d(15, 0, 0));
}

TEST(AlignStructuresByTranslationTest, NothingToTakeACentreFromFailsAndMovesNothing)
{
    GenericASC fixed, moving;
    // The identifier is common, but a plane offers no centre, neither for the pair nor for the
    // whole collections.
    addGeneric(fixed, "A")->planes()["p"] = Eigen::Vector4d(1, 0, 0, -3);
    AnatomicalStructure* m = addGeneric(moving, "A");
    m->planes()["p"] = Eigen::Vector4d(1, 0, 0, -1);

    ScopedLogCapture log;
    AlignStructuresByTranslation method;
    EXPECT_FALSE(method.computeRegistration(fixed, moving));
    ASSERT_EQ(log.messages().size(), 1u);
    EXPECT_EQ(log.messages()[0].level, Log::Error);
    EXPECT_EQ(log.messages()[0].category, "");
    EXPECT_EQ(log.messages()[0].text, "No structures to align");
    EXPECT_EQ(m->planes()["p"].value(), Eigen::Vector4d(1, 0, 0, -1));
}

namespace
{
// Two alignments of collections where L1 is borne twice by the fixed and T1 twice by the moving
// collection: true when only L2 estimated and one warning, for L1, was logged in all.
bool warnsOfNonOneToOneIdentifiersOnce()
{
    // Returns its verdict instead of using expectations, because the caller passes it on as the
    // exit code of a child process.
    GenericASC fixed, moving;
    addWithKeypoints(fixed, "L1", {{"p", {100, 0, 0}}});
    addWithKeypoints(fixed, "L1", {{"p", {100, 0, 0}}});
    addWithKeypoints(fixed, "L2", {{"p", {4, 0, 0}}});
    addWithKeypoints(fixed, "T1", {{"p", {-100, 0, 0}}});
    addWithKeypoints(moving, "L1", {{"p", {0, 0, 0}}});
    addWithKeypoints(moving, "L2", {{"p", {0, 0, 0}}});
    addWithKeypoints(moving, "T1", {{"p", {0, 0, 0}}});
    addWithKeypoints(moving, "T1", {{"p", {0, 0, 0}}});

    AlignStructuresByTranslation method;
    ScopedLogCapture log;
    const bool first = method.computeRegistration(fixed, moving);
    // A copy taken between the calls, so that a warning from the second call can be told from
    // those of the first.
    const std::vector<Log::Message> afterFirst = log.messages();
    const bool second = method.computeRegistration(fixed, moving);
    const bool once =
        afterFirst.size() == 1 && afterFirst[0].level == Log::Warning && afterFirst[0].category.empty() &&
        afterFirst[0].text == "Ignoring non one-to-one mapping of anatomical structure L1 for translation alignment." &&
        log.messages().size() == 1;
    // The first call moves everything by (4, 0, 0), the second finds L2 aligned.
    const bool moved = keypointOf(*moving.anatomicalStructure(3), "p") == Eigen::Vector3d(4, 0, 0);
    return first && second && once && moved;
}
}    // namespace

TEST(AlignStructuresByTranslationTest, NonOneToOneIdentifiersGiveNoEstimateAndWarnOncePerProcess)
{
    // This style runs the test binary anew for the child; a plain fork would inherit what earlier
    // tests had already logged.
    GTEST_FLAG_SET(death_test_style, "threadsafe");
    // A fresh process, so that no earlier test has used up the one warning.
    EXPECT_EXIT(std::exit(warnsOfNonOneToOneIdentifiersOnce() ? 0 : 1), testing::ExitedWithCode(0), "");
}
