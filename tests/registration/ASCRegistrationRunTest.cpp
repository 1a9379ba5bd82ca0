/*
 * Checks what a run of compute() leaves behind: status, log messages, result deformation, output
 * collection and the state of both inputs. The tests hand small fake methods to the registration,
 * run it and read positions with at(). The moving L1 starts at (10, 0, 0) and L2 at (10, 30, 0),
 * and the fake translation adds 10 in x, so a coordinate shows how often a motion was applied and
 * from which state. Further tests rewrite a finished result with interpolate() and follow
 * temporary objects, the progress sink and exceptions.
 */
#include "registration/ASCRegistration.h"

#include "model/GenericASC.h"
#include "platform/core/ScopedLogCapture.h"
#include "platform/core/TestProgress.h"
#include "platform/data/Mesh.h"
#include "platform/data/PointCloud.h"
#include "platform/image/Deformation.h"
#include "platform/image/SharedImageSet.h"
#include "registration/ReturnError.h"
#include "tests/deformation/CollectionDeformationTesting.h"
#include "tests/registration/RegistrationRunFixture.h"
#include "tests/registration/FakeRegistrationMethods.h"

#include <gtest/gtest.h>

#include <memory>
#include <string>
#include <vector>

using namespace Revududu;
using namespace Revududu::Testing;


TEST_F(RunFixture, AnUnknownIdentifierFailsAfterThePlaceholderErrorAndHandsOutThePartialWork)
{
    ASCRegistration::MethodList methods;
    methods.push_back(std::make_unique<TranslateInPlace>(shift));
    registration.replaceRegistrationSequence(std::move(methods), false);
    ASSERT_TRUE(registration.insertIntoRegistrationSequence(1, std::make_unique<TranslateInPlace>(shift), false));
    // The call returns false and still inserts a placeholder at index 1, which pushes the second
    // translation to index 2. The run therefore moves once, fails at the placeholder and does not
    // reach the second translation: L1 ends at 20, not 30.
    EXPECT_FALSE(registration.insertIntoRegistrationSequence(1, "NoSuchMethod", false));

    ScopedLogCapture log;
    registration.compute();
    // Two errors come from one failure: the placeholder logs its own message with an empty module
    // field, then the registration names the method that failed, here by the placeholder's name
    // "Return an error".
    EXPECT_EQ(texts(log), (std::vector<std::string>{
                              "4||Error: nullptr passed as registration method",
                              "4|RivizedPlugin.ASCRegistration|Registration method Return an error failed, aborting."}));
    EXPECT_EQ(registration.status(), Algorithm::Error);
    EXPECT_FALSE(registration.resultDeformation());
    const std::unique_ptr<AnatomicalStructureCollection> partial = output();
    ASSERT_NE(partial, nullptr);
    EXPECT_EQ(at(*partial, "L1"), Eigen::Vector3d(20, 0, 0)) << "moved by the first method only";
    // The partial work sits in a copy, so the moving collection keeps its start position in this
    // mode even though a method has already run.
    EXPECT_EQ(at(*moving, "L1"), Eigen::Vector3d(10, 0, 0));
}

TEST_F(RunFixture, AnEmptySequenceFailsWithItsOwnMessageAndNoOutput)
{
    // Choosing NoMethod rebuilds the sequence as an empty one. That counts as an error and not as
    // a run with nothing to do, so there is no output either.
    registration.registrationMethod.setValue(ASCRegistration::NoMethod);
    ScopedLogCapture log;
    registration.compute();
    EXPECT_EQ(texts(log), std::vector<std::string>{"4|RivizedPlugin.ASCRegistration|Registration method sequence is "
                                                   "empty. No registration will be performed."});
    EXPECT_EQ(registration.status(), Algorithm::Error);
    EXPECT_EQ(output(), nullptr);
}

TEST_F(RunFixture, AFailingMethodIsNamedAndStopsTheSequence)
{
    // A method can fail while giving a deformation or while working in place; both ways must end
    // in the same message and the same stop.
    for (bool asDeformation : {true, false})
    {
        auto after = std::make_unique<TranslateInPlace>(shift);
        // The raw pointer is taken before the method is moved into the sequence. The registration
        // keeps the method after compute(), so its run count can still be read.
        TranslateInPlace* never = after.get();
        runs(std::make_unique<Fails>(asDeformation), std::move(after));
        ScopedLogCapture log;
        registration.compute();
        EXPECT_EQ(texts(log), std::vector<std::string>{
                                  "4|RivizedPlugin.ASCRegistration|Registration method Always fails failed, aborting."});
        EXPECT_EQ(registration.status(), Algorithm::Error);
        EXPECT_EQ(never->runs, 0);
    }
}

// What a run leaves, by mode and by whether the last method gave a deformation (status 0) or
// worked in place (status 2). Both methods carry the moving collection onto the fixed one.
struct StateCase
{
    // Held as int so that a case can use 3, a value beyond the three named modes.
    int mode;
    bool lastGivesDeformation;
    // Whether resultDeformation() is expected to be set; the next two fields say the same for an
    // output collection and for a moving collection carried onto the fixed one.
    bool result;
    bool output;
    bool movingMoved;
};

// RunFixture already brings the gtest base class, so the parameter comes in through
// WithParamInterface; TestWithParam would add a second ::testing::Test base.
class RunStateTest : public RunFixture, public ::testing::WithParamInterface<StateCase>
{
};

TEST_P(RunStateTest, LeavesResultOutputAndMovingCollectionAsTheModeSays)
{
    const StateCase c = GetParam();
    registration.registrationMode.setValue(ASCRegistration::RegistrationMode(c.mode));
    if (c.lastGivesDeformation)
        runs(std::make_unique<DeformationOntoFixed>());
    else
        runs(std::make_unique<TranslateInPlace>(shift));
    registration.compute();
    EXPECT_EQ(registration.status(), Algorithm::Success);
    EXPECT_EQ((registration.resultDeformation() != nullptr), c.result);
    // A moving collection that was not moved must still have L2 at its start position (10, 30, 0).
    EXPECT_TRUE(at(*moving, "L2").isApprox(c.movingMoved ? at(*fixed, "L2") : Eigen::Vector3d(10, 30, 0)))
        << at(*moving, "L2").transpose();
    const std::unique_ptr<AnatomicalStructureCollection> out = output();
    ASSERT_EQ(out != nullptr, c.output);
    if (out)
    {
        EXPECT_TRUE(at(*out, "L2").isApprox(at(*fixed, "L2"))) << at(*out, "L2").transpose();
    }
    if (c.result)
    {
        // Only the common translation is left once it is factored out.
        EXPECT_TRUE(registration.resultDeformation()->linearPart.toMatrix().isApprox(translation(10, 0, 0)));
        EXPECT_TRUE(registration.resultDeformation()->structureDeformations.empty());
    }
}

// The expectations depend on the mode and not on the kind of the last method, hence equal pairs.
// RawResult gives an output without a deformation. Mode 3 computes the deformation but neither
// hands out a collection nor moves the moving one.
INSTANTIATE_TEST_SUITE_P(ModesAndLastStatus, RunStateTest,
                         ::testing::Values(StateCase{ASCRegistration::MoveMoving, true, true, false, true},
                                           StateCase{ASCRegistration::MoveMoving, false, true, false, true},
                                           StateCase{ASCRegistration::CreateCopy, true, true, true, false},
                                           StateCase{ASCRegistration::CreateCopy, false, true, true, false},
                                           StateCase{ASCRegistration::RawResult, true, false, true, false},
                                           StateCase{ASCRegistration::RawResult, false, false, true, false},
                                           StateCase{3, true, true, false, false},
                                           StateCase{3, false, true, false, false}));

TEST_F(RunFixture, TheRegistrationTypeKeepsOnlyTheChosenKindsOfMotion)
{
    // The fixed L1 is also stretched, so the result has a common, a local and a non-linear part.
    AnatomicalStructure& stretched = *fixed->anatomicalStructureByIdentifier("L1");
    // The moving "c" lies at (0, 6, 2). The common shift of 10 would bring it to (10, 6, 2), which
    // is 3 short of this target in y, so a translation alone cannot explain the result.
    stretched.keypoints()["c"] = Eigen::Vector3d(10, 9, 2);
    // Returns a clone, because the registration owns its result and the next call computes a new
    // one while the earlier ones are still being compared. The type is a sum of kinds: 1 global
    // linear, 2 local linear, 4 deformable, so 3 keeps both linear parts and 7 keeps everything.
    const auto resultFor = [&](int type) {
        registration.registrationType.setValue(AnatomicalStructureRegistration::RegistrationType(type));
        runs(std::make_unique<SnapKeypointsOntoFixed>());
        registration.compute();
        EXPECT_EQ(registration.status(), Algorithm::Success);
        return registration.resultDeformation()->clone();
    };

    const ASCDeformation everything = resultFor(7);
    ASSERT_FALSE(everything.structureDeformations.empty());

    const ASCDeformation none = resultFor(0);
    EXPECT_TRUE(none.linearPart.toMatrix().isIdentity());
    EXPECT_TRUE(none.structureDeformations.empty());
    EXPECT_EQ(at(*output(), "L1", "c"), Eigen::Vector3d(0, 6, 2)) << "nothing moves";

    const ASCDeformation deformable = resultFor(4);
    ASSERT_TRUE(deformable.linearPart.toMatrix().isIdentity());
    // Both linear parts must be identity here, so the motion has to show up in the keypoint
    // displacements; one above 1e-3 is enough.
    bool displaced = false;
    for (const auto& [identifier, structure] : deformable.structureDeformations)
    {
        EXPECT_TRUE(structure.globalPart.toMatrix().isIdentity()) << identifier;
        for (const auto& [key, displacement] : structure.keypointDisplacements)
            displaced = displaced || displacement.second.norm() > 1e-3;
    }
    EXPECT_TRUE(displaced);

    const ASCDeformation linear = resultFor(3);
    EXPECT_FALSE(linear.linearPart.toMatrix().isIdentity());
    // With the deformable kind left out, entries may remain for the keypoints, but their
    // displacements must be exactly zero.
    for (const auto& [identifier, structure] : linear.structureDeformations)
        for (const auto& [key, displacement] : structure.keypointDisplacements)
            EXPECT_EQ(displacement.second, Eigen::Vector3d::Zero()) << identifier << " " << key;
}

TEST_F(RunFixture, CancellationAtTheFirstMethodFailsSilentlyAndLeavesTheMovingCollection)
{
    // In this mode a run writes to the moving collection itself, so an unchanged L1 shows that the
    // cancelled run wrote nothing there.
    registration.registrationMode.setValue(ASCRegistration::MoveMoving);
    auto method = std::make_unique<TranslateInPlace>(shift);
    TranslateInPlace* translate = method.get();
    runs(std::move(method));
    TestProgress progress(0);
    registration.setProgress(&progress);
    ScopedLogCapture log;
    registration.compute();
    EXPECT_TRUE(log.messages().empty());
    EXPECT_EQ(registration.status(), Algorithm::Error);
    EXPECT_EQ(translate->runs, 0);
    EXPECT_EQ(at(*moving, "L1"), Eigen::Vector3d(10, 0, 0));
    // The progress task was opened, with one step for the one method, before the cancellation took
    // effect. The assertion guards the access to the first record.
    ASSERT_FALSE(progress.records().empty());
    EXPECT_EQ(progress.records()[0].description, "Running registrations...");
    EXPECT_EQ(progress.records()[0].steps, 1);
}

TEST_F(RunFixture, MethodsRunWithTheRegistrationsSinkAndRigidFlagOnlyWhileTheyRun)
{
    registration.rigid.setValue(true);
    TestProgress progress;
    registration.setProgress(&progress);
    Progress* seen = nullptr;
    bool rigidSeen = false;
    // This method does nothing; it comes first so that its sink can be checked after its turn is
    // over. The probe must be second, since its callback reads its own progress and rigid members
    // through index 1 while it runs.
    auto method = std::make_unique<EditInPlace>([&](AnatomicalStructureCollection&, AnatomicalStructureCollection&) {});
    ASCRegistrationMethod* edit = method.get();
    auto probe = std::make_unique<EditInPlace>([&](AnatomicalStructureCollection&, AnatomicalStructureCollection&) {
        seen = registration.registrationSequence()[1]->progress;
        rigidSeen = registration.registrationSequence()[1]->rigid;
    });
    runs(std::move(method), std::move(probe));
    registration.compute();
    EXPECT_EQ(seen, &progress);
    EXPECT_TRUE(rigidSeen);
    EXPECT_EQ(edit->progress, nullptr);
    // Two methods ran, so the task has advanced two steps.
    EXPECT_EQ(progress.records()[0].currentStep, 2);
}

TEST_F(RunFixture, ASecondMoveMovingRunStartsFromTheSameInitialState)
{
    registration.registrationMode.setValue(ASCRegistration::MoveMoving);
    runs(std::make_unique<TranslateInPlace>(shift));
    registration.compute();
    // The second run goes back to the stored start position before it computes. Had it continued
    // from the moved collection, L1 would be at 30 and not at 20.
    registration.compute();
    EXPECT_EQ(registration.status(), Algorithm::Success);
    EXPECT_TRUE(at(*moving, "L1").isApprox(Eigen::Vector3d(20, 0, 0))) << at(*moving, "L1").transpose();
}

TEST_F(RunFixture, InterpolationRewritesFromTheInitialStateAndCanLeaveOutTheLinearPart)
{
    runs(std::make_unique<TranslateInPlace>(shift));
    registration.compute();
    AnatomicalStructureCollection* working = registration.working();
    ASSERT_NE(working, nullptr);
    EXPECT_TRUE(at(*working, "L1").isApprox(Eigen::Vector3d(20, 0, 0)));

    // The first argument scales the deformation and the second says whether its linear part is
    // applied. L1 goes from 10 to 20 in x, so 0.0 gives 10, 0.5 gives 15 and 1.0 gives 20. Calls
    // do not add up, because each starts from the initial state.
    registration.interpolate(0.0, true, nullptr);
    EXPECT_TRUE(at(*working, "L1").isApprox(Eigen::Vector3d(10, 0, 0)));
    registration.interpolate(0.5, true, nullptr);
    EXPECT_TRUE(at(*working, "L1").isApprox(Eigen::Vector3d(15, 0, 0))) << at(*working, "L1").transpose();
    // This result is purely linear, so leaving out the linear part puts L1 back at its start even
    // at full weight.
    registration.interpolate(1.0, false, nullptr);
    EXPECT_TRUE(at(*working, "L1").isApprox(Eigen::Vector3d(10, 0, 0)));
    registration.interpolate(1.0, true, nullptr);
    EXPECT_TRUE(at(*working, "L1").isApprox(Eigen::Vector3d(20, 0, 0)));
    EXPECT_TRUE(registration.resultDeformation()->linearPart.toMatrix().isApprox(translation(10, 0, 0)))
        << "interpolation works on a copy";

    // Unlike interpolate(), which wrote to the working collection above, perturb() writes to the
    // moving collection: half of the shift takes L1 from 10 to 15.
    registration.perturb(0.5, true);
    EXPECT_TRUE(at(*moving, "L1").isApprox(Eigen::Vector3d(15, 0, 0)));
}

TEST_F(RunFixture, InterpolationInMoveMovingStartsFromTheInitialCollection)
{
    registration.registrationMode.setValue(ASCRegistration::MoveMoving);
    runs(std::make_unique<TranslateInPlace>(shift));
    registration.compute();
    // The moving collection is already at 20 after the run. Half the shift is counted from the
    // start position 10 and gives 15; counted from the current one it would give 25.
    registration.interpolate(0.5, true, nullptr);
    EXPECT_TRUE(at(*moving, "L1").isApprox(Eigen::Vector3d(15, 0, 0))) << at(*moving, "L1").transpose();
}

TEST_F(RunFixture, RawResultHandsOutTheWorkAndInterpolationDoesNothing)
{
    registration.registrationMode.setValue(ASCRegistration::RawResult);
    runs(std::make_unique<TranslateInPlace>(shift));
    registration.compute();
    EXPECT_EQ(registration.status(), Algorithm::Success);
    EXPECT_FALSE(registration.resultDeformation());
    AnatomicalStructureCollection* working = registration.working();
    // This mode keeps no deformation to scale, so even weight 0.0 leaves L1 at 20 instead of
    // returning it to 10.
    registration.interpolate(0.0, true, nullptr);
    EXPECT_EQ(at(*working, "L1"), Eigen::Vector3d(20, 0, 0));
}

TEST_F(RunFixture, AHandedOverOutputThatIsDeletedIsNoLongerReached)
{
    runs(std::make_unique<TranslateInPlace>(shift));
    registration.compute();
    std::unique_ptr<AnatomicalStructureCollection> taken = output();
    ASSERT_NE(taken, nullptr);
    // The caller owns the output now, and the registration merely keeps track of it: interpolate()
    // still writes into it while it exists, and working() turns null once it is deleted.
    EXPECT_EQ(registration.working(), taken.get()) << "still reached while it lives";
    registration.interpolate(0.0, true, nullptr);
    EXPECT_TRUE(at(*taken, "L1").isApprox(Eigen::Vector3d(10, 0, 0)));

    taken.reset();
    EXPECT_EQ(registration.working(), nullptr);
    registration.interpolate(1.0, true, nullptr);
    EXPECT_EQ(at(*moving, "L1"), Eigen::Vector3d(10, 0, 0)) << "nothing else is written instead";
}

TEST_F(RunFixture, FlagsWrittenOnTheWorkingCloneFreezeAStructureInTheResult)
{
    // The callback gets the working clone as its second argument. The flag has to be set before
    // the translation has its turn, so this method goes first.
    auto freeze = std::make_unique<EditInPlace>([](AnatomicalStructureCollection&, AnatomicalStructureCollection& w) {
        w.anatomicalStructureByIdentifier("L2")->attributes().setParam("_frozen", true);
    });
    runs(std::move(freeze), std::make_unique<TranslateInPlace>(shift));
    registration.compute();
    ASSERT_EQ(registration.status(), Algorithm::Success);
    bool frozenOnMoving = false;
    // param() returns false for an attribute that is absent, so the flag has not leaked from the
    // clone to the caller's moving collection.
    EXPECT_FALSE(moving->anatomicalStructureByIdentifier("L2")->attributes().param("_frozen", frozenOnMoving));
    const std::unique_ptr<AnatomicalStructureCollection> out = output();
    EXPECT_TRUE(at(*out, "L1").isApprox(Eigen::Vector3d(20, 0, 0)));
    EXPECT_TRUE(at(*out, "L2").isApprox(Eigen::Vector3d(10, 30, 0))) << at(*out, "L2").transpose();
}

TEST_F(RunFixture, TemporaryObjectsGoAfterTheRunUnlessKeptAndPlanesStay)
{
    // Puts the same three objects on both sides. Their names share the prefix "Registration::",
    // but clearing removes just the structure's point cloud; the plane and the collection's own
    // keypoint stay.
    const auto addTemporaries = [](AnatomicalStructureCollection& f, AnatomicalStructureCollection& w) {
        for (AnatomicalStructureCollection* collection : {&f, &w})
        {
            AnatomicalStructure& structure = *collection->anatomicalStructureByIdentifier("L1");
            structure.pointClouds().set("Registration::cloud", std::make_unique<PointCloud>());
            structure.planes()["Registration::plane"] = Eigen::Vector4d(0, 0, 1, 0);
            collection->keypoints()["Registration::own"] = Eigen::Vector3d::Zero();
        }
    };
    for (bool clear : {true, false})
    {
        SCOPED_TRACE(clear);
        registration.clearTemporaryObjects.setValue(clear);
        runs(std::make_unique<EditInPlace>(addTemporaries));
        registration.compute();
        const AnatomicalStructure& fixedL1 = *fixed->anatomicalStructureByIdentifier("L1");
        EXPECT_EQ(fixedL1.pointClouds().has("Registration::cloud"), !clear);
        EXPECT_TRUE(fixedL1.planes().has("Registration::plane"));
        EXPECT_TRUE(fixed->keypoints().has("Registration::own")) << "the collection's own stores stay";
        const std::unique_ptr<AnatomicalStructureCollection> out = output();
        EXPECT_EQ(out->anatomicalStructureByIdentifier("L1")->pointClouds().has("Registration::cloud"), !clear);
    }
    // The next reset clears the fixed collection whatever the parameter says.
    registration.reset();
    EXPECT_FALSE(fixed->anatomicalStructureByIdentifier("L1")->pointClouds().has("Registration::cloud"));
}

TEST_F(RunFixture, WithoutCreatingMissingContentTheWorkingCloneKeepsWhatTheFixedSideHas)
{
    // Three kinds of surplus on the moving side: L3 has no fixed partner, L4 has a partner without
    // content, and "extra" is a keypoint that the fixed L1 lacks. The working clone drops each of
    // them.
    addWithKeypoints(*moving, "L3", spreadKeypoints(Eigen::Vector3d(0, 60, 0)));
    addGeneric(*fixed, "L4");
    addWithKeypoints(*moving, "L4", spreadKeypoints(Eigen::Vector3d(0, 90, 0)));
    moving->anatomicalStructureByIdentifier("L1")->keypoints()["extra"] = Eigen::Vector3d(1, 1, 1);
    registration.createMissingObjects.setValue(false);
    // The raw result hands out the working clone itself, so the output shows what was left in it.
    registration.registrationMode.setValue(ASCRegistration::RawResult);
    runs(std::make_unique<TranslateInPlace>(shift));
    registration.compute();
    const std::unique_ptr<AnatomicalStructureCollection> out = output();
    EXPECT_EQ(identifiers(*out), (std::vector<std::string>{"L1", "L2"})) << "L3 unmatched, L4 matched by an empty one";
    EXPECT_FALSE(out->anatomicalStructureByIdentifier("L1")->keypoints().has("extra"));
}

TEST_F(RunFixture, AnExceptionOfAMethodReachesTheCallerAndTheMethodForgetsTheSink)
{
    TestProgress progress;
    registration.setProgress(&progress);
    auto throwing = std::make_unique<EditInPlace>(
        [](AnatomicalStructureCollection&, AnatomicalStructureCollection&) { throw std::runtime_error("broken"); });
    ASCRegistrationMethod* method = throwing.get();
    runs(std::move(throwing));
    // compute() lets the exception pass. The method stays in the sequence afterwards, so its sink
    // pointer must be cleared on this path too; otherwise it would outlive the local progress
    // object.
    EXPECT_THROW(registration.compute(), std::runtime_error);
    EXPECT_EQ(method->progress, nullptr);
}

