/*
 * Checks a registration that finds the similarity carrying a moving structure onto a fixed one
 * from the keypoints and planes they share by key. The parameterised cases map a known tetrahedron
 * forward and expect the way back, for each mode and with scaling allowed or not. The later tests
 * take degenerate keypoints, and then planes, whose normals decide the rotation and whose offsets
 * decide the scale. The log is captured in most tests, because a fit without a definite answer may
 * still give a result and differ only by its warning.
 */
#include "registration/PointsAndPlanes.h"

#include "tests/deformation/CollectionDeformationTesting.h"
#include "tests/support/ScaledIso3Expectations.h"

#include "platform/core/ScopedLogCapture.h"

#include <gtest/gtest.h>

#include <cmath>

using namespace Revududu;
using namespace Revududu::Testing;
using Revududu::AnatomicalStructureRegistrations::PointsAndPlanes;

namespace
{
using Planes = std::map<std::string, Eigen::Vector4d>;

// Entries of two structures are matched by key alone, so a test decides what is shared through the
// keys it passes here.
std::unique_ptr<GenericAnatomicalStructure> structureOf(const KeypointSet& keypoints, const Planes& planes = {})
{
    auto structure = std::make_unique<GenericAnatomicalStructure>("L1");
    for (const auto& [key, position] : keypoints)
        structure->keypoints()[key] = position;
    for (const auto& [key, plane] : planes)
        structure->planes()[key] = plane;
    return structure;
}

KeypointSet mapped(const KeypointSet& points, const ScaledIso3& transform)
{
    KeypointSet result;
    for (const auto& [key, position] : points)
        result[key] = transform * position;
    return result;
}

// Four non-coplanar keypoints around (2, 3, 4).
const KeypointSet tetrahedron = {
    {"a", {2, 3, 4}}, {"b", {12, 3, 4}}, {"c", {2, 9, 4}}, {"d", {2, 3, 11}}};

// Needs at least one point, since the sum is divided by their number. For the tetrahedron it is
// (18, 18, 23) / 4 = (4.5, 4.5, 5.75).
Eigen::Vector3d centroid(const KeypointSet& points)
{
    Eigen::Vector3d sum = Eigen::Vector3d::Zero();
    for (const auto& entry : points)
        sum += entry.second;
    return sum / double(points.size());
}

// Takes the scale before the translation, unlike the ScaledIso3 constructor, so that the
// translation can be left out.
ScaledIso3 about(const Eigen::Vector3d& centre, const Eigen::Matrix3d& rotation, double scale,
                 const Eigen::Vector3d& translation = Eigen::Vector3d::Zero())
{
    return ScaledIso3(centre, rotation, translation, scale);
}

const Eigen::Vector3d zAxis = Eigen::Vector3d::UnitZ();

// expected maps moving onto fixed, and so is the inverse of the map that made the moving points
// from the fixed ones.
struct KeypointCase
{
    std::string name;
    KeypointSet fixed;
    KeypointSet moving;
    PointsAndPlanes::Mode mode;
    bool rigid;
    ScaledIso3 expected;
};

// GoogleTest finds this overload by argument-dependent lookup and prints the case's name instead
// of the bytes of the struct.
void PrintTo(const KeypointCase& c, std::ostream* os)
{
    *os << c.name;
}

std::vector<KeypointCase> keypointCases()
{
    const Eigen::Vector3d c = centroid(tetrahedron);
    const Eigen::Matrix3d identity = Eigen::Matrix3d::Identity();
    // The shift carries the centroid from (4.5, 4.5, 5.75) to (9.5, 4.5, 5.75), while the turn and
    // the doubling leave it in place. That is why only the shifted cases below expect another
    // centre.
    const KeypointSet shifted = mapped(tetrahedron, about(c, identity, 1, {5, 0, 0}));
    const KeypointSet turned = mapped(tetrahedron, about(c, rotationAbout(zAxis, M_PI / 2), 1));
    const KeypointSet doubled = mapped(tetrahedron, about(c, identity, 2));
    const KeypointSet single = {{"a", {1, 2, 3}}};
    // The second key has no fixed partner. If it counted, it would pull the moving centroid far
    // away from (-4, 0, 9).
    const KeypointSet singleMoved = {{"a", {-4, 0, 9}}, {"moving only", {100, 100, 100}}};

    std::vector<KeypointCase> cases;
    // The labels decay to const char*, which gives the three pairs one common type, as the braced
    // list needs.
    for (const auto& [mode, label] : {std::pair{PointsAndPlanes::OnlyTranslation, "OnlyTranslation"},
                                      std::pair{PointsAndPlanes::RotationWithoutPlanes, "RotationWithoutPlanes"},
                                      std::pair{PointsAndPlanes::RotationWithPlanes, "RotationWithPlanes"}})
    {
        // A std::string, because two character pointers could not be joined with + in the names
        // below.
        const std::string suffix = label;
        cases.push_back({"ShiftIn" + suffix, tetrahedron, shifted, mode, false,
                         about(centroid(shifted), identity, 1, {-5, 0, 0})});
        // One point fixes neither rotation nor scale, so every mode falls back to the translation
        // (1, 2, 3) - (-4, 0, 9) = (5, 2, -6).
        cases.push_back({"OneKeypointIn" + suffix, single, singleMoved, mode, false,
                         about({-4, 0, 9}, identity, 1, {5, 2, -6})});
    }
    cases.push_back({"QuarterTurn", tetrahedron, turned, PointsAndPlanes::RotationWithoutPlanes, false,
                     about(c, rotationAbout(zAxis, -M_PI / 2), 1)});
    // The turn was about the centroid, so the centroids coincide and nothing is left to translate.
    cases.push_back({"QuarterTurnOnlyTranslated", tetrahedron, turned, PointsAndPlanes::OnlyTranslation, false,
                     about(c, identity, 1)});
    // Neither structure has planes here, so the mode that uses them must give the same rotation as
    // the one that does not.
    cases.push_back({"QuarterTurnWithoutSharedPlanes", tetrahedron, turned, PointsAndPlanes::RotationWithPlanes,
                     false, about(c, rotationAbout(zAxis, -M_PI / 2), 1)});
    cases.push_back({"Doubled", tetrahedron, doubled, PointsAndPlanes::RotationWithoutPlanes, false,
                     about(c, identity, 0.5)});
    // With the scale held at 1 and the centroids equal, the best rigid answer is the identity,
    // although the points do not meet.
    cases.push_back({"DoubledRigid", tetrahedron, doubled, PointsAndPlanes::RotationWithoutPlanes, true,
                     about(c, identity, 1)});
    return cases;
}

// Adds nothing of its own; the name ties the test body to the cases instantiated for it.
class PointsAndPlanesKeypointTest : public ::testing::TestWithParam<KeypointCase>
{
};
}    // namespace

TEST_P(PointsAndPlanesKeypointTest, GivesTheSimilarityAboutTheMovingCentroid)
{
    const KeypointCase& c = GetParam();
    const auto fixed = structureOf(c.fixed);
    const auto moving = structureOf(c.moving);
    const PointsAndPlanes registration(c.mode);

    ScopedLogCapture log;
    const std::optional<AnatomicalStructureDeformation> result =
        registration.computeRegistration(*fixed, *moving, c.rigid, nullptr);
    ASSERT_TRUE(result.has_value());
    expectSameFields(result->globalPart, c.expected);
    EXPECT_TRUE(result->isLinear());
    // Holds for the cases with one keypoint too: too few points for a rotation are not worth a
    // warning.
    EXPECT_TRUE(log.messages().empty());
    // The registration takes the moving structure by non-const reference but only returns the
    // transform; applying it is up to the caller.
    EXPECT_EQ(keypointOf(*moving, "a"), c.moving.at("a"));
}

// Test names may hold only letters, digits and underscores, which is why the case names are
// written without spaces.
INSTANTIATE_TEST_SUITE_P(Keypoints, PointsAndPlanesKeypointTest, ::testing::ValuesIn(keypointCases()),
                         [](const ::testing::TestParamInfo<KeypointCase>& info) { return info.param.name; });

TEST(PointsAndPlanesTest, ModeIsAParameterWithItsChoices)
{
    const PointsAndPlanes registration;
    EXPECT_EQ(registration.mode.value(), PointsAndPlanes::RotationWithPlanes);
    EXPECT_EQ(registration.registrationType(), AnatomicalStructureRegistration::LocalLinear);
    Properties saved;
    registration.configuration(&saved);
    EXPECT_EQ(saved.paramNames(), std::vector<std::string>{"mode"});
    const std::string* values = saved.paramAttribute("mode", "values");
    ASSERT_NE(values, nullptr);
    // Listed in the order of the numeric values, starting with OnlyTranslation as 0.
    EXPECT_EQ(*values, "OnlyTranslation,RotationWithoutPlanes,RotationWithPlanes");
}

// Both sides hold the same plane under the same key, so the missing common keypoint alone must
// cause the refusal.
TEST(PointsAndPlanesTest, NoSharedKeypointKeyGivesNothingWhateverThePlanes)
{
    const Planes planes = {{"p", {1, 0, 0, -3}}};
    const auto fixed = structureOf({{"a", {0, 0, 0}}}, planes);
    const auto moving = structureOf({{"b", {0, 0, 0}}}, planes);
    const PointsAndPlanes registration;
    EXPECT_FALSE(registration.canRegister(*fixed, *moving, false, nullptr));
    EXPECT_FALSE(registration.computeRegistration(*fixed, *moving, false, nullptr).has_value());
    // Looking up the fixed key in the moving structure must not create it, as operator[] on its
    // keypoints would.
    EXPECT_FALSE(moving->keypoints().has("a"));
}

// The moving points are 4 apart and the fixed ones 0, so a least-squares scale would be 0 and
// collapse the structure. The scale stays 1 instead, without a warning.
TEST(PointsAndPlanesTest, CoincidentFixedKeypointsAskNoScaleOfTheFit)
{
    const auto fixed = structureOf({{"a", {1, 1, 1}}, {"b", {1, 1, 1}}});
    const auto moving = structureOf({{"a", {0, 0, 0}}, {"b", {4, 0, 0}}});
    ScopedLogCapture log;
    const auto result = PointsAndPlanes(PointsAndPlanes::RotationWithoutPlanes).computeRegistration(*fixed, *moving, false, nullptr);
    ASSERT_TRUE(result.has_value());
    EXPECT_EQ(result->globalPart.scale, 1.0);
    // Only the image of the moving centroid (2, 0, 0) is checked, since coincident fixed points
    // leave the rotation open.
    EXPECT_LE((result->globalPart * Eigen::Vector3d(2, 0, 0) - Eigen::Vector3d(1, 1, 1)).norm(), 1e-12);
    EXPECT_TRUE(log.messages().empty());
}

// The reverse case: no scale can spread coincident points to a distance of 4. What remains is the
// translation between the centroids, (2, 0, 0) - (1, 1, 1) = (1, -1, -1), and unlike above a
// warning is logged.
TEST(PointsAndPlanesTest, CoincidentMovingKeypointsGiveTheTranslationWithTheFitsWarning)
{
    const auto fixed = structureOf({{"a", {0, 0, 0}}, {"b", {4, 0, 0}}});
    const auto moving = structureOf({{"a", {1, 1, 1}}, {"b", {1, 1, 1}}});
    ScopedLogCapture log;
    const auto result = PointsAndPlanes().computeRegistration(*fixed, *moving, false, nullptr);
    ASSERT_TRUE(result.has_value());
    expectSameFields(result->globalPart, about({1, 1, 1}, Eigen::Matrix3d::Identity(), 1, {1, -1, -1}));
    ASSERT_EQ(log.messages().size(), 1u);
    EXPECT_EQ(log.messages()[0].level, Log::Warning);
    EXPECT_EQ(log.messages()[0].text, "Warning: singular transformation");
}

namespace
{
// Keypoints centred at the origin, shared by both structures.
const KeypointSet centred = {{"a", {1, 1, 0}}, {"b", {-1, 1, 0}}, {"c", {-1, -1, 0}}, {"d", {1, -1, 0}}};

// The planes x = ±d and y = ±d.
Planes box(double d)
{
    // A point x lies on the plane (n, w) when n·x + w = 0. The normals point outwards, so all four
    // offsets are -d; for x = -d this reads -x - d = 0.
    return {{"x+", {1, 0, 0, -d}}, {"x-", {-1, 0, 0, -d}}, {"y+", {0, 1, 0, -d}}, {"y-", {0, -1, 0, -d}}};
}
}    // namespace

// The keypoints are equal on both sides and would ask for a scale of 1. The planes lie 10 and 5
// from the centroid, and their ratio of 2 wins. In a rigid registration the scale stays exactly 1.
TEST(PointsAndPlanesTest, PlaneOffsetsGiveTheScale)
{
    const auto fixed = structureOf(centred, box(10));
    const auto moving = structureOf(centred, box(5));
    ScopedLogCapture log;
    const auto result = PointsAndPlanes().computeRegistration(*fixed, *moving, false, nullptr);
    ASSERT_TRUE(result.has_value());
    expectSameFields(result->globalPart, about(Eigen::Vector3d::Zero(), Eigen::Matrix3d::Identity(), 2.0));
    EXPECT_TRUE(log.messages().empty());

    const auto rigidResult = PointsAndPlanes().computeRegistration(*fixed, *moving, true, nullptr);
    ASSERT_TRUE(rigidResult.has_value());
    EXPECT_EQ(rigidResult->globalPart.scale, 1.0);
}

TEST(PointsAndPlanesTest, PlanesWithoutANormalTakeNoPart)
{
    Planes fixedPlanes = box(10);
    Planes movingPlanes = box(5);
    // Each zero normal is paired with a proper plane on the other side, so a check of only one
    // side would let one of the two pairs through.
    fixedPlanes["zero fixed"] = {0, 0, 0, -2};
    movingPlanes["zero fixed"] = {0, 0, 1, -2};
    fixedPlanes["zero moving"] = {0, 1, 0, -2};
    movingPlanes["zero moving"] = {0, 0, 0, 0};
    const auto fixed = structureOf(centred, fixedPlanes);
    const auto moving = structureOf(centred, movingPlanes);
    const auto result = PointsAndPlanes().computeRegistration(*fixed, *moving, false, nullptr);
    ASSERT_TRUE(result.has_value());
    expectSameFields(result->globalPart, about(Eigen::Vector3d::Zero(), Eigen::Matrix3d::Identity(), 2.0));

    // With only such planes shared, the keypoints decide as without planes.
    const auto onlyZero = structureOf(mapped(centred, about({0, 0, 0}, rotationAbout(zAxis, 0.3), 3)),
                                      {{"zero fixed", {0, 0, 0, 1}}});
    // The fixed keypoints are these turned by 0.3 and tripled about the origin. Since the one
    // shared plane has no fixed normal, both values must come from the keypoints.
    const auto againMoving = structureOf(centred, {{"zero fixed", {1, 0, 0, 1}}});
    const auto fromKeypoints = PointsAndPlanes().computeRegistration(*onlyZero, *againMoving, false, nullptr);
    ASSERT_TRUE(fromKeypoints.has_value());
    expectSameFields(fromKeypoints->globalPart, about({0, 0, 0}, rotationAbout(zAxis, 0.3), 3));
}

// The keypoints differ by a shift only and would give no rotation, so the expected turn can come
// from the normals alone. All planes pass through their centroid at distance 0, which leaves the
// scale undetermined and therefore at 1.
TEST(PointsAndPlanesTest, PlaneNormalsGiveTheRotationAndPlanesThroughTheCentroidNoScale)
{
    // Planes through the keypoint centroid, the moving ones turned by 30 degrees about z.
    const Eigen::Matrix3d turn = rotationAbout(zAxis, M_PI / 6);
    const Eigen::Vector3d nx = turn * Eigen::Vector3d::UnitX();
    const Eigen::Vector3d ny = turn * Eigen::Vector3d::UnitY();
    // The fixed centroid is (3, 0, 0), and both x - 3 = 0 and y = 0 contain it.
    const auto fixed = structureOf(mapped(centred, about({0, 0, 0}, Eigen::Matrix3d::Identity(), 1, {3, 0, 0})),
                                   {{"p", {1, 0, 0, -3}}, {"q", {0, 1, 0, 0}}});
    const auto moving = structureOf(centred, {{"p", {nx.x(), nx.y(), nx.z(), 0}}, {"q", {ny.x(), ny.y(), ny.z(), 0}}});

    for (const bool rigid : {false, true})
    {
        // A fresh capture for each pass, so the warning of the first does not count in the second.
        ScopedLogCapture log;
        const auto result = PointsAndPlanes().computeRegistration(*fixed, *moving, rigid, nullptr);
        ASSERT_TRUE(result.has_value());
        // The moving normals are turned by +30 degrees, so the way back is the transpose, -30
        // degrees.
        expectSameFields(result->globalPart, about({0, 0, 0}, turn.transpose(), 1, {3, 0, 0}));
        // A rigid registration asks for no scale, so it has no undetermined one to warn about.
        if (rigid)
        {
            EXPECT_TRUE(log.messages().empty());
        }
        else
        {
            ASSERT_EQ(log.messages().size(), 1u);
            EXPECT_EQ(log.messages()[0].level, Log::Warning);
            EXPECT_EQ(log.messages()[0].category, "");
            EXPECT_EQ(log.messages()[0].text, "Singular transformation encountered");
        }
    }
}
