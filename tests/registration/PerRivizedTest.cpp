/*
 * Checks a wrapper that registers two collections structure by structure and then moves the moving
 * collection by what the pairs gave. Most tests wrap a stub that yields plain translations and
 * records its calls, so the expected positions can be worked out by hand; the others wrap
 * PointsAndPlanes. A typical test fills a fixed and a moving collection, calls computeRegistration
 * and reads the outcome from the moving keypoints, which are changed in place. The return value,
 * the captured log and the progress records show what positions cannot, such as a failed pair or a
 * cancelled run.
 */
#include "registration/PerRivized.h"
#include "registration/PointsAndPlanes.h"

#include "tests/deformation/CollectionDeformationTesting.h"
#include "tests/support/ScaledIso3Expectations.h"

#include "plugin/RivizedPlugin.h"
#include "platform/core/Properties.h"
#include "platform/core/ScopedLogCapture.h"
#include "platform/core/TestProgress.h"

#include <gtest/gtest.h>

using namespace Revududu;
using namespace Revududu::Testing;
using Revududu::AnatomicalStructureRegistrations::PointsAndPlanes;
using Revududu::ASCRegistrationMethods::PerRivized;

namespace
{
// Registers a structure by the translation that carries its keypoint "p" onto the fixed one,
// and cannot register a structure without it. Records whom it registered and whether the
// deformation it was given to start from was the identity without a centre.
class ShiftRegistration : public AnatomicalStructureRegistration
{
public:
    std::optional<AnatomicalStructureDeformation> computeRegistration(
        const AnatomicalStructure& fixed, AnatomicalStructure& moving, bool rigid,
        const AnatomicalStructureDeformation* initial) const override
    {
        // Recorded before the check for the keypoint, so a structure that cannot be registered
        // still shows up as tried.
        registered.push_back(moving.identifier());
        // A null initial gives false, because the chain stops before it is dereferenced. The
        // tolerance of 0 lets only an exactly zero translation pass.
        initialWasIdentity.push_back(initial && !initial->globalPart.center && initial->isLinear() &&
                                     initial->globalPart.translation.isZero(0));
        if (!canRegister(fixed, moving, rigid, initial))
            return std::nullopt;
        ScaledIso3 shift;
        // With the fixed "p" at (2, -1, 5) and the moving one at the origin, the translation is
        // (2, -1, 5). No other field is set, so they keep their defaults.
        shift.translation = keypointOf(fixed, "p") - keypointOf(moving, "p");
        return AnatomicalStructureDeformation(shift);
    }
    bool canRegister(const AnatomicalStructure& fixed, AnatomicalStructure& moving, bool,
                     const AnatomicalStructureDeformation*) const override
    {
        // moving is a non-const reference; as_const selects the const overload of keypoints() for
        // a lookup that only reads.
        return fixed.keypoints().has("p") && std::as_const(moving).keypoints().has("p");
    }
    RegistrationType registrationType() const override { return LocalLinear; }

    // Mutable because the overridden methods are const. Both vectors grow by one entry per
    // computeRegistration call, so equal indices belong to the same call.
    mutable std::vector<std::string> registered;
    mutable std::vector<bool> initialWasIdentity;
};

using ShiftWrapper = PerRivized<ShiftRegistration>;

// Also checks the level and category of each captured message, so a stray warning fails the test
// even if its text is the expected one.
std::vector<std::string> infoLines(const ScopedLogCapture& log)
{
    std::vector<std::string> lines;
    for (const Log::Message& message : log.messages())
    {
        EXPECT_EQ(message.level, Log::Info);
        EXPECT_EQ(message.category, "");
        lines.push_back(message.text);
    }
    return lines;
}

// The fixed position of "p" in several tests. The moving keypoints there start at the origin, so
// this is at once the expected translation and the expected end position.
const Eigen::Vector3d common(2, -1, 5);
}    // namespace

// The structures turn about different axes, so no single similarity fits all three. The bound of
// 1e-9 can hold only if each structure gets its own result and not just the common motion.
TEST(PerRivizedTest, CarriesEveryStructureOntoItsFixedCounterpart)
{
    // A common similarity plus a small rotation of each structure about its own centre.
    const ScaledIso3 similarity(Eigen::Vector3d(5, 5, 5), rotationAbout({1, 2, 3}, 20 * M_PI / 180),
                                Eigen::Vector3d(15, -7, 4), 1.1);
    const std::vector<Eigen::Vector3d> axes = {{0, 0, 1}, {1, 0, 0}, {1, 1, 0}};
    const std::vector<double> degrees = {3, -2, 4};
    GenericASC fixed, moving;
    for (int i = 0; i < 3; ++i)
    {
        const Eigen::Vector3d origin(0, 0, 35.0 * i);
        // "a" lies on the centre of the structure's own rotation, so only the similarity moves it.
        // The four points are not coplanar (the offsets of b, c and d have determinant 777), which
        // leaves one similarity that fits them.
        const KeypointSet points = {{"a", origin},
                                    {"b", origin + Eigen::Vector3d(12, 0, 1)},
                                    {"c", origin + Eigen::Vector3d(0, 9, -2)},
                                    {"d", origin + Eigen::Vector3d(3, 2, 7)}};
        const ScaledIso3 own(origin, rotationAbout(axes[i], degrees[i] * M_PI / 180), Eigen::Vector3d::Zero(), 1.0);
        KeypointSet target;
        // The own rotation acts first and the common similarity second. The moving structure keeps
        // the unmapped points, so the registration has to find the product of the two.
        for (const auto& [key, position] : points)
            target[key] = similarity * (own * position);
        addWithKeypoints(fixed, "L" + std::to_string(i + 1), target);
        addWithKeypoints(moving, "L" + std::to_string(i + 1), points);
    }

    // The first argument goes behind the prefix of the identifier, the second behind the prefix of
    // the display name.
    PerRivized<PointsAndPlanes> method("PointsAndPlanes", "Points and Planes");
    EXPECT_EQ(method.identifier(), "PerRivizedPointsAndPlanes");
    EXPECT_EQ(method.name(), "Per-Rivized Points and Planes");
    TestProgress progress;
    method.progress = &progress;
    ASSERT_TRUE(method.computeRegistration(fixed, moving));

    for (int i = 0; i < 3; ++i)
        for (const auto& [key, entry] : moving.anatomicalStructure(i)->keypoints())
            EXPECT_LE((entry.value() - keypointOf(*fixed.anatomicalStructure(i), key)).norm(), 1e-9)
                << "structure " << i << ", keypoint " << key;
    ASSERT_EQ(progress.records().size(), 1u);
    EXPECT_EQ(progress.records()[0].description, "Registering individual structures");
    EXPECT_EQ(progress.records()[0].steps, 3);
    // Three structures make three steps; the last one reported is 2, as for a count from 0.
    EXPECT_EQ(progress.records()[0].currentStep, 2);
    EXPECT_FALSE(progress.records()[0].open);
}

// A and D give the two results, both (2, -1, 5), so the common motion is that same translation. B
// is tried and fails, yet it follows the others.
TEST(PerRivizedTest, StructuresLeftOutFollowTheCommonMotionUnlessFrozen)
{
    GenericASC fixed, moving;
    for (const char* identifier : {"A", "B", "C", "D"})
        addWithKeypoints(fixed, identifier, {{"p", common}});
    // G lies away from the common target: a G paired by mistake with either of these two would end
    // at (50, 0, 0) instead of (2, -1, 5).
    addWithKeypoints(fixed, "G", {{"p", {50, 0, 0}}});
    addWithKeypoints(fixed, "G", {{"p", {50, 0, 0}}});
    addWithKeypoints(moving, "A", {{"p", {0, 0, 0}}});
    addWithKeypoints(moving, "B", {{"q", {0, 0, 0}}});
    addWithKeypoints(moving, "C", {{"p", {0, 0, 0}}})->attributes().setParam("_contributesToRegistration", false);
    // Being frozen keeps D from being moved, not from being registered: it is in the list of
    // registered structures below and still ends at the origin.
    addWithKeypoints(moving, "D", {{"p", {0, 0, 0}}})->attributes().setParam("_frozen", true);
    addWithKeypoints(moving, "F", {{"p", {0, 0, 0}}});
    addWithKeypoints(moving, "G", {{"p", {0, 0, 0}}});
    addWithKeypoints(moving, "G", {{"p", {0, 0, 0}}});

    ShiftWrapper method("Shift", "Shift");
    ScopedLogCapture log;
    ASSERT_TRUE(method.computeRegistration(fixed, moving));
    EXPECT_EQ(infoLines(log), std::vector<std::string>{"Registering B with method Per-Rivized Shift failed."});
    // C does not contribute, F has no counterpart, G has two.
    EXPECT_EQ(method.registration.registered, (std::vector<std::string>{"A", "B", "D"}));
    // Every pair starts from the identity; the result of one pair is not handed on to the next.
    EXPECT_EQ(method.registration.initialWasIdentity, (std::vector<bool>{true, true, true}));

    // In the order of insertion: A, B, C, D, F, G, G. Only the frozen D stays where it was.
    const std::vector<Eigen::Vector3d> expected = {common, common, common, {0, 0, 0}, common, common, common};
    for (int i = 0; i < moving.numAnatomicalStructures(); ++i)
    {
        const AnatomicalStructure& structure = *moving.anatomicalStructure(i);
        // B has no "p", so its motion is read from "q".
        const Eigen::Vector3d at = keypointOf(structure, structure.keypoints().has("p") ? "p" : "q");
        EXPECT_LE((at - expected[i]).norm(), 1e-12) << structure.identifier();
    }
}

// A gives (2, 0, 0) and D gives (4, 0, 0), so F, which has no partner, moves by (3, 0, 0). Without
// D's share it would move by 2. A still lands on its own target.
TEST(PerRivizedTest, AFrozenStructureThatContributesShapesTheCommonMotion)
{
    GenericASC fixed, moving;
    addWithKeypoints(fixed, "A", {{"p", {2, 0, 0}}});
    addWithKeypoints(fixed, "D", {{"p", {4, 0, 0}}});
    addWithKeypoints(moving, "A", {{"p", {0, 0, 0}}});
    addWithKeypoints(moving, "D", {{"p", {0, 0, 0}}})->attributes().setParam("_frozen", true);
    addWithKeypoints(moving, "F", {{"p", {0, 0, 0}}});

    ShiftWrapper method("Shift", "Shift");
    ASSERT_TRUE(method.computeRegistration(fixed, moving));
    // Too few keypoints to fit it: the common motion is the mean of both results.
    EXPECT_LE((keypointOf(*moving.anatomicalStructure(0), "p") - Eigen::Vector3d(2, 0, 0)).norm(), 1e-12);
    // Compared exactly, since a structure that is left alone shows no rounding either.
    EXPECT_EQ(keypointOf(*moving.anatomicalStructure(1), "p"), Eigen::Vector3d(0, 0, 0));
    EXPECT_LE((keypointOf(*moving.anatomicalStructure(2), "p") - Eigen::Vector3d(3, 0, 0)).norm(), 1e-12);
}

// The second A alone would give (-9, 0, 0). Averaging both would move the structures by (-4, 0,
// 0), and using the second result for its own structure would bring it to (1, 0, 0) instead of
// (11, 0, 0).
TEST(PerRivizedTest, OfTwoMovingStructuresOfOneIdentifierTheFirstResultCounts)
{
    GenericASC fixed, moving;
    addWithKeypoints(fixed, "A", {{"p", {1, 0, 0}}});
    addWithKeypoints(moving, "A", {{"p", {0, 0, 0}}});
    addWithKeypoints(moving, "A", {{"p", {10, 0, 0}}});

    ShiftWrapper method("Shift", "Shift");
    ASSERT_TRUE(method.computeRegistration(fixed, moving));
    EXPECT_EQ(method.registration.registered, (std::vector<std::string>{"A", "A"}));
    // The first result, (1, 0, 0), is the common motion; both structures receive it alone.
    EXPECT_LE((keypointOf(*moving.anatomicalStructure(0), "p") - Eigen::Vector3d(1, 0, 0)).norm(), 1e-12);
    EXPECT_LE((keypointOf(*moving.anatomicalStructure(1), "p") - Eigen::Vector3d(11, 0, 0)).norm(), 1e-12);
}

TEST(PerRivizedTest, NothingRegisteredOrCancelledMovesNothing)
{
    struct Case
    {
        std::string name;
        std::vector<std::string> movingIdentifiers;
        // 0 cancels at the first poll; -1 stands in the cases that are not cancelled.
        int pollsBeforeCancel;
        std::vector<std::string> messages;
        // The number of steps announced at the start, so a run cancelled at its first pair still
        // reports 2.
        int steps;
    };
    const std::vector<Case> cases = {
        {"every registration fails",
         {"A", "B"},
         -1,
         {"Registering A with method Per-Rivized Shift failed.", "Registering B with method Per-Rivized Shift failed."},
         2},
        {"cancelled at the first pair", {"C", "D"}, 0, {}, 2},
        {"no moving structure", {}, -1, {}, 0},
    };
    for (const Case& c : cases)
    {
        SCOPED_TRACE(c.name);
        GenericASC fixed, moving;
        for (const char* identifier : {"A", "B", "C", "D"})
            addWithKeypoints(fixed, identifier, {{"p", common}});
        // A and B get "q", which the stub cannot register. C and D get "p" and would succeed, so
        // only the cancelling can keep them in place.
        for (const std::string& identifier : c.movingIdentifiers)
            addWithKeypoints(moving, identifier, {{identifier == "A" || identifier == "B" ? "q" : "p", {0, 0, 0}}});

        ShiftWrapper method("Shift", "Shift");
        TestProgress progress(c.pollsBeforeCancel);
        method.progress = &progress;
        ScopedLogCapture log;
        EXPECT_FALSE(method.computeRegistration(fixed, moving));
        EXPECT_EQ(infoLines(log), c.messages);
        // Each moving structure holds exactly one keypoint, so begin() is valid whatever its key.
        for (const AnatomicalStructure* structure : std::as_const(moving).anatomicalStructures())
            EXPECT_EQ(structure->keypoints().begin()->second.value(), Eigen::Vector3d::Zero());
        ASSERT_EQ(progress.records().size(), 1u);
        EXPECT_EQ(progress.records()[0].steps, c.steps);
        // Cancelling is polled before the first pair is registered, so the stub must not have been
        // called at all.
        if (c.pollsBeforeCancel == 0)
        {
            EXPECT_TRUE(method.registration.registered.empty());
        }
    }
}

TEST(PerRivizedTest, ConfigurationIsTheWrappedRegistrations)
{
    PerRivized<PointsAndPlanes> method("PointsAndPlanes", "Points and Planes");
    Properties properties;
    // 0 differs from the default mode, RotationWithPlanes, so the check below shows that the value
    // got through to the wrapped registration.
    properties.setParam("mode", 0);
    method.configure(&properties);
    EXPECT_EQ(method.registration.mode.value(), PointsAndPlanes::OnlyTranslation);

    Properties written;
    method.configuration(&written);
    // The wrapper adds no parameter of its own to those of the registration it wraps.
    EXPECT_EQ(written.paramNames(), std::vector<std::string>{"mode"});
    int mode = -1;
    EXPECT_TRUE(written.param("mode", mode));
    EXPECT_EQ(mode, 0);
}

TEST(PerRivizedTest, InitOffersPointsAndPlanesWithPlanes)
{
    // init must run before create, as it files the wrapper with the factory.
    RivizedPlugin::RivizedPlugin plugin;
    ASSERT_EQ(plugin.init(), 0);
    const std::unique_ptr<ASCRegistrationMethod> made = ASCRegistrationMethod::factory().create("PerRivizedPointsAndPlanes");
    // Null if the factory made another type. The pointer looks into made, which keeps the
    // ownership.
    const auto* wrapper = dynamic_cast<PerRivized<PointsAndPlanes>*>(made.get());
    ASSERT_NE(wrapper, nullptr);
    EXPECT_EQ(wrapper->name(), "Per-Rivized Points and Planes");
    EXPECT_EQ(wrapper->registration.mode.value(), PointsAndPlanes::RotationWithPlanes);
}
