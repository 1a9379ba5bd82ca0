/*
 * Checks the registration of anatomical structures onto X-ray frames, from sorting out its inputs
 * to recovering a known pose and shape. The helpers build spines of synthetic vertebrae and
 * radiographs of one of them, so the right answer is known and errors can be measured per vertex.
 * The focus of the input collection is the state that ties the calls together: changing it
 * switches the structure that setup(), costFunctionValue() and resetCurrent() work on, and puts
 * that structure back to its start pose. Signals, progress tasks and captured log messages serve
 * as probes for what happens inside a call.
 */
#include "projection/ASC2D3DRegistration.h"

#include "platform/core/Progress.h"
#include "platform/core/ScopedLogCapture.h"
#include "platform/ct/Mesh2D3DRegistrationAlgorithm.h"
#include "platform/ct/SyntheticCTFromMeshAlgorithm.h"
#include "platform/ct/XRay2D3DRegistrationAlgorithm.h"
#include "platform/optimization/Optimizer.h"
#include "shapemodel/EvaluateLinearShapeModel.h"
#include "tests/plugin/PluginTestData.h"
#include "tests/projection/Registration2D3DScene.h"
#include "tests/support/LoggedTexts.h"

#include <gmock/gmock.h>
#include <gtest/gtest.h>

#include <limits>
#include <memory>
#include <numbers>
#include <stdexcept>
#include <tuple>

using namespace Revududu;
using namespace Revududu::Testing;

namespace
{
// Small frames for the tests that check behaviour; the two that measure accuracy use 96 instead.
constexpr int quickRegistrationFrames = 32;
// The cost of a structure that cannot be evaluated. The optional then holds infinity and is not
// empty: an empty optional would fail the comparison with this constant.
constexpr double notEvaluable = std::numeric_limits<double>::infinity();

// Lies off the origin, so turning about this centre differs from turning about the world origin.
// The tests use it as the pivot of their offsets.
const Eigen::Vector3d registrationCentre(3, -2, 1);

/// A collection of vertebra-like meshes ("body"), one per identifier, 45 mm apart along z,
/// the first at registrationCentre, each moved by `motion` (the same for all).
std::unique_ptr<GenericASC> registrationSpine(const std::vector<std::string>& identifiers,
                                              const Eigen::Matrix4d& motion = Eigen::Matrix4d::Identity())
{
    // Done here so that tests which start from a spine need no setup of their own; the others call
    // it themselves.
    initialisePluginForRegistration();
    auto spine = std::make_unique<GenericASC>();
    for (std::size_t i = 0; i < identifiers.size(); ++i)
    {
        // With three identifiers the centres lie at z = 1, 46 and 91.
        const auto mesh = vertebraLikeMesh(registrationCentre + Eigen::Vector3d(0, 0, 45.0 * double(i)));
        addBodyStructure(*spine, identifiers[i], movedMesh(*mesh, motion));
    }
    return spine;
}

std::unique_ptr<SharedImageSet> registrationFrames(const AnatomicalStructureCollection& collection,
                                                   const std::string& identifier, int size)
{
    // Renders a copy of one structure's mesh. The other structures of the collection do not appear
    // in the frames.
    Mesh mesh(bodyOf(collection, identifier));
    return radiographFrames(mesh, biplaneMatrices(size), size);
}

void focusStructure(AnatomicalStructureCollection& collection, const std::string& identifier)
{
    // The registration reacts to the new focus within this call, so its output can be checked
    // right after it.
    collection.setFocus(collection.anatomicalStructureIndex(collection.anatomicalStructureByIdentifier(identifier)));
}

/// Counts the optimiser runs (each opens one progress task).
struct OptimizerRunCounter : Progress
{
    int runs = 0;
    // Adds 1 for a task with this description and 0 for another, so nested or unrelated tasks do
    // not disturb the count.
    void taskOpened(const Task& task) override { runs += task.description() == "Optimizing"; }
};
}    // namespace

TEST(ASC2D3DRegistrationTest, TheSecondCollectionIsTheShapeModelOnlyWhenItHasComponents)
{
    initialisePluginForRegistration();
    PluginTestData d;
    struct Case
    {
        const char* what;
        DataList data;
        GenericASC* input;
        GenericASC* shapeModel;
    };
    // The first collection in the list is the input, wherever the images stand. The second is the
    // model if it has components, and a later one is not considered: in the last case d.model
    // comes third and is passed over although it would qualify.
    const Case cases[] = {
        {"a collection", {d.xray.get(), d.first.get()}, d.first.get(), nullptr},
        {"a collection and a shape model", {d.first.get(), d.ct.get(), d.xray.get(), d.model.get()}, d.first.get(),
         d.model.get()},
        {"a collection and a plain collection", {d.xray.get(), d.first.get(), d.second.get()}, d.first.get(), nullptr},
        {"a shape model first", {d.model.get(), d.xray.get(), d.first.get()}, d.model.get(), nullptr},
        {"a third collection is ignored", {d.xray.get(), d.first.get(), d.second.get(), d.model.get()}, d.first.get(),
         nullptr},
    };
    for (const Case& c : cases)
    {
        SCOPED_TRACE(c.what);
        // A registration focuses the structure of the same identifier in the model, or none.
        d.first->setFocus(0);
        // The cases share these collections, so a focus that one case cleared would make the next
        // construction throw.
        d.model->setFocus(0);
        Algorithm* out = nullptr;
        ASSERT_TRUE(ASC2D3DRegistration::createCompatible(c.data, &out));
        // createCompatible returns a bare pointer through its argument; the unique_ptr deletes the
        // registration at the end of the case, before the data it refers to.
        const std::unique_ptr<ASC2D3DRegistration> registration(dynamic_cast<ASC2D3DRegistration*>(out));
        ASSERT_NE(registration, nullptr);
        EXPECT_EQ(&registration->images(), d.xray.get());
        EXPECT_EQ(&registration->inputCollection(), c.input);
        EXPECT_EQ(registration->hasShapeModel(), c.shapeModel != nullptr);
        if (c.shapeModel)
            EXPECT_EQ(&registration->shapeModel(), c.shapeModel);
        else
            EXPECT_NE(&registration->shapeModel(), c.input) << "a copy of the input stands in for the model";
    }
}

// Unsuitable data is turned down by returning false and leaving the out pointer as it was. A
// missing focus shows itself differently: the constructor throws.
TEST(ASC2D3DRegistrationTest, WithoutAnXRayImageACollectionOrAFocusNothingIsMade)
{
    PluginTestData d;
    Algorithm* out = nullptr;
    EXPECT_FALSE(ASC2D3DRegistration::createCompatible({d.ct.get(), d.first.get()}, &out));
    EXPECT_FALSE(ASC2D3DRegistration::createCompatible({d.xray.get(), &d.set}, &out));
    EXPECT_EQ(out, nullptr);
    // Everything works on the focused structure.
    EXPECT_THROW(ASC2D3DRegistration(*d.xray, *d.first, nullptr), std::out_of_range);
}

TEST(ASC2D3DRegistrationTest, ConstructionShowsTheStartPoseOfTheFocusedStructure)
{
    auto model = registrationSpine({"L1"});
    // The input is the model's vertebra moved by this offset, and the frames show the moved one.
    // The start registration therefore has to find the offset from the meshes before any
    // optimisation runs.
    const Eigen::Matrix4d offset = turnAbout(registrationCentre, {3, -2, 4}, {5, -4, 3});
    auto input = registrationSpine({"L1"}, offset);
    input->setFocus(0);
    auto frames = registrationFrames(*input, "L1", quickRegistrationFrames);

    ASC2D3DRegistration registration(*frames, *input, model.get());
    ASSERT_NE(registration.outputCollection(), nullptr);
    const Mesh& shown = bodyOf(*registration.outputCollection(), "L1");
    EXPECT_LT(vertexRms(shown, bodyOf(*input, "L1")), 0.05) << "the model registered onto the input";
    // The offset shifts by (5, -4, 3), a length of about 7.1, so a mesh that had stayed at the
    // model's pose could not pass this bound.
    EXPECT_GT(vertexRms(shown, bodyOf(*model, "L1")), 5.0);
    EXPECT_EQ(registration.shapeModel().focus(), 0);

    ASSERT_NE(registration.registration2D3D(), nullptr);
    // The CT must refer to the output's mesh itself and not to a copy, or later changes of the
    // pose would not reach it.
    EXPECT_EQ(registration.registration2D3D()->syntheticCT().mesh(), &shown);
    EXPECT_TRUE(registration.registration2D3D()->xrayRegistration().actionFlag("compute"));
    ASSERT_EQ(registration.actions().size(), 1u);
    EXPECT_EQ(registration.actions()[0].identifier, "resetCurrent");
    EXPECT_EQ(registration.actions()[0].displayName, "Reset current structure");
    EXPECT_EQ(registration.optimizer()->dimension(), 7);
    // Close to zero but not exactly, as the start registration matches the input only within a
    // tolerance.
    EXPECT_LT(*registration.costFunctionValue(), 0.01) << "frames of the input itself";
}

TEST(ASC2D3DRegistrationTest, ShapeModesAreTheUnbrokenRunFromPca0)
{
    auto input = registrationSpine({"L1"});
    input->setFocus(0);
    auto frames = registrationFrames(*input, "L1", quickRegistrationFrames);
    // Builds a model whose components deform nothing. That is enough here, because the number of
    // modes depends on the keys alone.
    const auto withKeys = [&](const std::vector<std::string>& keys) {
        auto model = registrationSpine({"L1"});
        for (const std::string& key : keys)
            model->anatomicalStructure(0)->deformations()[key] = AnatomicalStructureDeformation(ScaledIso3());
        return model;
    };
    // Holds 101 keys, pca_0 to pca_100, one more than the 100 modes that are used at most.
    std::vector<std::string> hundredAndOne;
    for (int n = 0; n <= 100; ++n)
        hundredAndOne.push_back("pca_" + std::to_string(n));
    struct Case
    {
        const char* what;
        std::vector<std::string> keys;
        int modes;
    };
    // Counting starts at pca_0 and stops at the first missing number: with pca_0, pca_1 and pca_3
    // it gives 2, and pca_3 is never reached. The prefix is case-sensitive, so PCA_0 counts for
    // nothing.
    const Case cases[] = {
        {"no model", {}, 0},
        {"pca_0 to pca_2", {"pca_0", "pca_1", "pca_2"}, 3},
        {"a gap after pca_1", {"pca_0", "pca_1", "pca_3"}, 2},
        {"pca_0 to pca_100", hundredAndOne, 100},
        {"no pca_ prefix", {"pca", "PCA_0"}, 0},
    };
    for (const Case& c : cases)
    {
        SCOPED_TRACE(c.what);
        auto model = withKeys(c.keys);
        Algorithm* out = nullptr;
        // Opened before the registration is made, since the number of modes is logged during
        // construction.
        ScopedLogCapture log;
        ASSERT_TRUE(ASC2D3DRegistration::createCompatible({frames.get(), input.get(), model.get()}, &out));
        const std::unique_ptr<ASC2D3DRegistration> registration(dynamic_cast<ASC2D3DRegistration*>(out));
        EXPECT_EQ(registration->hasShapeModel(), c.modes > 0);
        EXPECT_THAT(Testing::loggedTexts(log, Log::Info),
                    ::testing::Contains("Number of shape models: " + std::to_string(c.modes)));
        EXPECT_EQ(registration->shapeCoefficients(), std::vector<double>(std::size_t(c.modes), 0.0));
        // One parameter per mode on top of the 7 of the pose, so the cases give 7, 10, 9, 107 and
        // 7.
        EXPECT_EQ(registration->optimizer()->dimension(), 7 + c.modes);

        // Leaves just the messages of the evaluation below, where a coefficient without a
        // component would be reported as an error.
        log.clear();
        ASSERT_TRUE(registration->costFunctionValue().has_value());
        EXPECT_TRUE(log.messages(Log::Error).empty()) << "every coefficient has its component";
    }
}

TEST(ASC2D3DRegistrationTest, TheModelFollowsTheFocusByIdentifier)
{
    // The input holds its structures in another order than the model.
    auto model = registrationSpine({"L1", "L2", "L3"});
    auto input = std::make_unique<GenericASC>();
    // L3 is the third vertebra, two steps of 45 above the centre, so its pivot lies 90 higher.
    const Eigen::Matrix4d l3Offset = turnAbout(registrationCentre + Eigen::Vector3d(0, 0, 90), {0, 0, 5}, {2, 3, 0});
    const Eigen::Matrix4d l1Offset = turnAbout(registrationCentre, {4, 0, 0}, {-3, 0, 2});
    addBodyStructure(*input, "L3", movedMesh(bodyOf(*model, "L3"), l3Offset));
    addBodyStructure(*input, "L1", movedMesh(bodyOf(*model, "L1"), l1Offset));
    focusStructure(*input, "L1");
    auto frames = registrationFrames(*input, "L1", quickRegistrationFrames);

    ASC2D3DRegistration registration(*frames, *input, model.get());
    const AnatomicalStructureCollection& output = *registration.outputCollection();
    // L1 has index 1 in the input and 0 in the model. Passing the index on would have focused L2.
    EXPECT_EQ(registration.shapeModel().focus(), 0);
    EXPECT_LT(vertexRms(bodyOf(output, "L1"), bodyOf(*input, "L1")), 0.05);
    // A copy, because the output's mesh is rewritten in place and a reference would compare it
    // with itself.
    const Mesh l1Shown(bodyOf(output, "L1"));

    // Connected after construction, so the creation of the algorithm for L1 is not counted.
    int created = 0;
    registration.signal2D3DAlgorithmChanged.connect([&] { ++created; });
    focusStructure(*input, "L3");
    EXPECT_EQ(registration.shapeModel().focus(), 2);
    EXPECT_LT(vertexRms(bodyOf(output, "L3"), bodyOf(*input, "L3")), 0.05) << "L3 shows its own start pose";
    // Compared with exactly zero: the mesh of a structure out of focus must not be written at all,
    // not even with equal values up to rounding.
    EXPECT_EQ(vertexRms(bodyOf(output, "L1"), l1Shown), 0.0) << "L1 keeps what it showed";
    EXPECT_EQ(registration.registration2D3D()->syntheticCT().mesh(), &bodyOf(output, "L3"));
    EXPECT_EQ(created, 0) << "one 2D/3D algorithm serves every structure";
}

TEST(ASC2D3DRegistrationTest, TheTwoDThreeDAlgorithmIsMadeOnceAtTheFirstStructureWithAMesh)
{
    auto input = registrationSpine({"L1", "L2"});
    addBodyStructure(*input, "empty", nullptr);
    // Starting on a structure without a mesh delays the algorithm, which needs a mesh to make its
    // CT from.
    focusStructure(*input, "empty");
    auto frames = registrationFrames(*input, "L1", quickRegistrationFrames);

    ASC2D3DRegistration registration(*frames, *input, nullptr);
    EXPECT_EQ(registration.registration2D3D(), nullptr);
    EXPECT_EQ(registration.costFunctionValue(), notEvaluable);
    int created = 0;
    registration.signal2D3DAlgorithmChanged.connect([&] { ++created; });
    focusStructure(*input, "L1");
    ASSERT_NE(registration.registration2D3D(), nullptr);
    EXPECT_TRUE(registration.registration2D3D()->xrayRegistration().actionFlag("compute"));
    // The second structure with a mesh reuses the algorithm and just switches the mesh behind its
    // CT, so the signal stays at one.
    focusStructure(*input, "L2");
    EXPECT_EQ(created, 1);
    EXPECT_EQ(registration.registration2D3D()->syntheticCT().mesh(), &bodyOf(*registration.outputCollection(), "L2"));
}

TEST(ASC2D3DRegistrationTest, AStructureWithoutCounterpartsIsNeitherEvaluatedNorChanged)
{
    // Covers three ways to have nothing to evaluate: X exists in the input alone, noMesh exists on
    // both sides but has no mesh, and finally no structure is focused.
    auto model = registrationSpine({"L1"});
    auto input = registrationSpine({"L1", "X"});
    // A structure whose only object is a keypoint.
    addBodyStructure(*model, "noMesh", nullptr).keypoints()["k"] = Eigen::Vector3d(0, 40, 0);
    addBodyStructure(*input, "noMesh", nullptr).keypoints()["k"] = Eigen::Vector3d(0, 40, 0);
    focusStructure(*input, "L1");
    auto frames = registrationFrames(*input, "L1", quickRegistrationFrames);
    ASC2D3DRegistration registration(*frames, *input, model.get());
    const AnatomicalStructureCollection& output = *registration.outputCollection();
    const Mesh l1Shown(bodyOf(output, "L1"));
    const double l1Cost = *registration.costFunctionValue();

    ScopedLogCapture log;
    focusStructure(*input, "X");
    EXPECT_FALSE(registration.setup()) << "the model and the output lack X";
    EXPECT_EQ(registration.costFunctionValue(), notEvaluable);
    EXPECT_EQ(registration.resetCurrent(), Algorithm::Error);
    EXPECT_THAT(Testing::loggedTexts(log, Log::Error), ::testing::Contains("No initialization for structure X"));

    focusStructure(*input, "noMesh");
    EXPECT_FALSE(registration.setup()) << "nothing to make a CT of";
    EXPECT_EQ(registration.costFunctionValue(), notEvaluable);
    // A reset needs a stored start pose and no mesh, so it succeeds where setup() has just failed.
    EXPECT_EQ(registration.resetCurrent(), Algorithm::Success) << "its start pose is restored";

    log.clear();
    input->setFocus(-1);
    EXPECT_TRUE(log.messages().empty()) << "without focus the handler does nothing";
    EXPECT_FALSE(registration.setup());
    EXPECT_EQ(registration.costFunctionValue(), notEvaluable);
    EXPECT_EQ(vertexRms(bodyOf(output, "L1"), l1Shown), 0.0);
    // None of the focus changes above offered a usable mesh, so the CT still refers to the last
    // one that did.
    EXPECT_EQ(registration.registration2D3D()->syntheticCT().mesh(), &bodyOf(output, "L1"));

    focusStructure(*input, "L1");
    // Exact equality holds because the return to L1 restores the same start pose and the cost is
    // computed from it again.
    EXPECT_EQ(*registration.costFunctionValue(), l1Cost);
}

TEST(ASC2D3DRegistrationTest, TheSyntheticCTFollowsTheMeshOfItsStructureAndItsViewsAreTold)
{
    auto input = registrationSpine({"L1"});
    focusStructure(*input, "L1");
    auto frames = registrationFrames(*input, "L1", quickRegistrationFrames);
    ASC2D3DRegistration registration(*frames, *input, nullptr);
    AnatomicalStructureCollection& output = *registration.outputCollection();
    AnatomicalStructure& l1 = *output.anatomicalStructureByIdentifier("L1");
    const CT::Mesh2D3DRegistrationAlgorithm& algorithm = *registration.registration2D3D();
    const CT::SyntheticCTFromMeshAlgorithm& ct = algorithm.syntheticCT();

    // The replacement lies 30 mm off, where a CT of the old mesh would not be.
    auto replacement = movedMesh(bodyOf(l1), turnAbout(registrationCentre, {0, 0, 0}, {30, 0, 0}));
    // The address stays valid when the unique_ptr is moved into the collection below, so it can
    // identify the mesh afterwards.
    const Mesh* replaced = replacement.get();
    // World position of the middle of the volume. Voxel indices start at 0, so the middle is (dims
    // - 1) / 2: for 5 voxels along an axis that is index 2.
    const auto ctCentre = [&ct] {
        const ScalarGrid& volume = ct.volume();
        const Eigen::Vector3d middle = 0.5 * (volume.dims.cast<double>() - Eigen::Vector3d::Ones());
        return Eigen::Vector3d((volume.pixelToWorld * middle.homogeneous()).head<3>());
    };
    // What the views find in the CT each time they are told, and the cost evaluations between;
    // a mesh that is gone is only compared, never read.
    std::vector<std::string> events;
    // Looks the held mesh up anew at every signal, so a CT that switched too late, after telling
    // its views, would be recorded as another mesh or none.
    algorithm.signalAlgorithmChanged.connect([&] {
        const Mesh* held = l1.meshes().has("body") ? l1.meshes()["body"].value().get() : nullptr;
        events.push_back(!ct.mesh() ? "told: none" : ct.mesh() == held ? "told: its mesh" : "told: another mesh");
    });
    registration.signalAlgorithmChanged.connect([&] { events.emplace_back("cost"); });

    l1.meshes().set("body", std::move(replacement));
    // Exactly one notice, sent when the CT already refers to the replacement.
    EXPECT_EQ(events, std::vector<std::string>{"told: its mesh"});
    EXPECT_EQ(ct.mesh(), replaced);
    EXPECT_LT((ctCentre() - replaced->bounds().center()).norm(), 1.0) << "the CT made anew from it";

    events.clear();
    EXPECT_EQ(registration.resetCurrent(), Algorithm::Success);
    EXPECT_EQ(events, (std::vector<std::string>{"told: its mesh", "cost", "told: its mesh"}))
        << "told of the start pose before the cost shows it, and after";
    EXPECT_LT(*registration.costFunctionValue(), 0.01);

    events.clear();
    l1.meshes().set("body", nullptr);
    EXPECT_EQ(events, std::vector<std::string>{"told: none"});
    EXPECT_EQ(ct.mesh(), nullptr);
    EXPECT_EQ(registration.costFunctionValue(), notEvaluable);

    // A mesh that comes back is followed; a structure that leaves the collection takes its
    // mesh along.
    events.clear();
    // Setting the mesh again after it was null must reconnect the CT, so the address is taken from
    // the collection once the new mesh is in place.
    const Mesh* back = l1.meshes().set("body", std::make_unique<Mesh>(bodyOf(*input, "L1")))->value().get();
    EXPECT_EQ(ct.mesh(), back);
    // Takes the structure out and destroys it at once. The reference l1 dangles from here on and
    // must not be used again.
    output.takeAnatomicalStructure(&l1).reset();
    EXPECT_EQ(events, (std::vector<std::string>{"told: its mesh", "told: none"}));
    EXPECT_EQ(ct.mesh(), nullptr);
}

TEST(ASC2D3DRegistrationTest, ARunNamesTheStructuresItSkippedAndWhyAndFailsWhenItRegisteredNone)
{
    // A focused structure without a mesh: nothing to make a CT of, and nothing crashes.
    auto keypointsOnly = std::make_unique<GenericASC>();
    for (const char* identifier : {"A", "B"})
        addBodyStructure(*keypointsOnly, identifier, nullptr).keypoints()["k"] = Eigen::Vector3d(0, 40, 0);
    focusStructure(*keypointsOnly, "A");
    // These frames have no relation to the keypoint structures. They merely satisfy the
    // constructor, and the second registration below uses them for its L1.
    auto frames = registrationFrames(*registrationSpine({"L1"}), "L1", quickRegistrationFrames);
    {
        ASC2D3DRegistration registration(*frames, *keypointsOnly, nullptr);
        EXPECT_EQ(registration.registration2D3D(), nullptr);
        EXPECT_FALSE(registration.setup());
        registration.resetCurrent();
        EXPECT_EQ(registration.costFunctionValue(), notEvaluable);
        ScopedLogCapture log;
        // Every structure is skipped, so the run ends in Error, with a single message that gives
        // the reasons in the order of the structures.
        registration.compute();
        EXPECT_EQ(registration.status(), Algorithm::Error);
        EXPECT_EQ(Testing::loggedTexts(log, Log::Error),
                  std::vector<std::string>{"Registered no structure: A has no mesh; B has no mesh"});
    }

    // One structure without a mesh, one that left the input after the start registration.
    auto input = registrationSpine({"L1", "L2"});
    addBodyStructure(*input, "noMesh", nullptr).keypoints()["k"] = Eigen::Vector3d(0, 40, 0);
    focusStructure(*input, "L1");
    ASC2D3DRegistration registration(*frames, *input, nullptr);
    // L2 goes after construction, so the output still has it. That is why the warning counts 3
    // structures although the input holds 2 by now.
    input->takeAnatomicalStructure(input->anatomicalStructureByIdentifier("L2"));
    auto cheap = std::make_shared<Optimizer>();
    // The test looks at which structures were run and not at how well, so a handful of evaluations
    // will do.
    cheap->setMaxEvaluations(5);
    registration.setOptimizer(cheap);
    ScopedLogCapture log;
    registration.compute();
    EXPECT_EQ(registration.status(), Algorithm::Success);
    EXPECT_TRUE(log.messages(Log::Error).empty());
    EXPECT_EQ(Testing::loggedTexts(log, Log::Warning),
              std::vector<std::string>{"Registered 1 of 3 structures, skipped: L2 is not in the input collection; "
                                       "noMesh has no mesh"});
}

TEST(ASC2D3DRegistrationTest, TheHandedOverOutputIsWrittenUntilItIsDeleted)
{
    auto input = registrationSpine({"L1"});
    input->setFocus(0);
    auto frames = registrationFrames(*input, "L1", quickRegistrationFrames);
    ASC2D3DRegistration registration(*frames, *input, nullptr);

    // Ownership passes to the list, but the registration keeps pointing at the same collection and
    // goes on writing to it. A second call has nothing left to give.
    OwningDataList output = registration.takeOutput();
    ASSERT_EQ(output.size(), 1u);
    EXPECT_EQ(output[0], static_cast<Data*>(registration.outputCollection()));
    EXPECT_EQ(registration.takeOutput().size(), 0u);

    const AnatomicalStructureCollection& handedOver = *registration.outputCollection();
    const Eigen::Vector3d start = vertexMean(bodyOf(handedOver, "L1"));
    // Changes the pose behind the cost function directly. The cost evaluation on the next line
    // carries it to the mesh, whose mean moves by the same 5 along x.
    registration.evaluation().evaluatedDeformation.globalPart.translation += Eigen::Vector3d(5, 0, 0);
    const double moved = *registration.costFunctionValue();
    EXPECT_TRUE(vertexMean(bodyOf(handedOver, "L1")).isApprox(start + Eigen::Vector3d(5, 0, 0), 1e-6));
    EXPECT_EQ(registration.resetCurrent(), Algorithm::Success);
    EXPECT_TRUE(vertexMean(bodyOf(handedOver, "L1")).isApprox(start, 1e-6));
    // The frames show the input at its own pose, so the restored start must cost less than the
    // shifted one.
    EXPECT_LT(*registration.costFunctionValue(), moved);

    // Assigning an empty list destroys the collection, and handedOver dangles. The registration
    // and its CT must both notice this and drop their pointers.
    output = OwningDataList();
    EXPECT_EQ(registration.outputCollection(), nullptr);
    EXPECT_EQ(registration.registration2D3D()->syntheticCT().mesh(), nullptr);
    EXPECT_EQ(registration.costFunctionValue(), notEvaluable);
    ScopedLogCapture log;
    registration.compute();
    ASSERT_EQ(log.messages().size(), 1u);
    EXPECT_EQ(log.messages()[0].level, Log::Error);
    EXPECT_EQ(log.messages()[0].text, "Missing output anatomical structure, should have been generated in constructor");
    EXPECT_EQ(registration.status(), Algorithm::Error) << "a run that cannot start fails";
}

TEST(ASC2D3DRegistrationTest, WithoutStartPosesEveryResetFails)
{
    // Nothing to register: the start registration stores no result.
    initialisePluginForRegistration();
    PluginTestData d;
    d.first->setFocus(0);
    // Opened before construction, which is when the start registration runs and the missing pose
    // is first reported.
    ScopedLogCapture log;
    ASC2D3DRegistration registration(*d.xray, *d.first, nullptr);
    EXPECT_THAT(Testing::loggedTexts(log, Log::Error), ::testing::Contains("No initialization for structure first"));
    EXPECT_TRUE(registration.initialDeformations().structureDeformations.empty());
    EXPECT_EQ(registration.resetCurrent(), Algorithm::Error);
}

TEST(ASC2D3DRegistrationTest, ComputeRunsCoarseThenFinePerStructureAndAFocusChangeResetsIt)
{
    auto input = registrationSpine({"L1", "L2"});
    focusStructure(*input, "L1");
    // The frames show L1 slightly turned and shifted against the input, which leaves the optimiser
    // something to improve even in a short run.
    auto frames = registrationFrames(*registrationSpine({"L1"}, turnAbout(registrationCentre, {2, 0, 0}, {1, 1, 0})),
                                     "L1", quickRegistrationFrames);
    ASC2D3DRegistration registration(*frames, *input, nullptr);
    OptimizerRunCounter counter;
    registration.setProgress(&counter);
    const AnatomicalStructureCollection& output = *registration.outputCollection();
    const Mesh l1Start(bodyOf(output, "L1"));
    // Cheap runs: what matters is where they happen.
    auto cheap = std::make_shared<Optimizer>();
    cheap->setMaxEvaluations(15);
    registration.setOptimizer(cheap);
    ASSERT_EQ(registration.optimizer(), cheap);
    CT::XRay2D3DRegistrationAlgorithm& xray = registration.registration2D3D()->xrayRegistration();

    // With two levels, coarse and fine are different indices. With one level they coincide, and
    // both runs of a structure take place on level 0.
    for (const int levels : {2, 1})
    {
        SCOPED_TRACE(levels);
        xray.levels.setValue(levels);
        // The previous pass ended on the second structure, so the focus goes back before recording
        // starts, and the reset it causes stays out of the record.
        focusStructure(*input, "L1");
        counter.runs = 0;
        // (structure, level, flags of all levels) at every cost evaluation.
        std::vector<std::tuple<int, int, bool>> evaluations;
        // Whether the views were told of the pose after its last cost evaluation.
        bool viewsToldLast = false;
        // Called at each cost evaluation. The flag is true only if every level is marked as
        // optimising, which tells the optimiser's evaluations from those of a reset.
        const auto connection = registration.signalAlgorithmChanged.connect([&] {
            bool flagged = true;
            for (int i = 0; i < xray.numberOfNestedRegistrations(); ++i)
                flagged = flagged && xray.nestedRegAlg(i).optimising.value() == 1;
            evaluations.emplace_back(input->focus(), xray.currentRegistrationIndex.value(), flagged);
            viewsToldLast = false;
        });
        // The cost handler clears viewsToldLast and this one sets it, so after the run it tells
        // which of the two signals came last.
        const auto views =
            registration.registration2D3D()->signalAlgorithmChanged.connect([&] { viewsToldLast = true; });
        registration.compute();
        // Both handlers refer to locals of this pass and have to be disconnected before those go
        // out of scope.
        registration.signalAlgorithmChanged.disconnect(connection.get());
        registration.registration2D3D()->signalAlgorithmChanged.disconnect(views.get());
        EXPECT_TRUE(viewsToldLast) << "the views show the optimised pose";

        // Two structures times a coarse and a fine run, with one level as well as with two.
        EXPECT_EQ(counter.runs, 4) << "two runs per structure";
        EXPECT_EQ(input->focus(), 1) << "the focus stays on the last structure";
        // Per structure: a reset when it is focused (not optimising), then the coarsest level,
        // then the finest, always with the flags set.
        std::vector<std::tuple<int, int>> phases;
        // Collapses the evaluations into phases: unflagged ones are dropped, and neighbours with
        // equal structure and level become one entry. Fifteen evaluations at (0, 1) followed by
        // fifteen at (0, 0) give {0, 1}, {0, 0}.
        for (const auto& [structure, level, flagged] : evaluations)
        {
            if (!flagged)
                continue;
            if (phases.empty() || phases.back() != std::tuple(structure, level))
                phases.emplace_back(structure, level);
        }
        // With one level the coarse and the fine run of a structure merge into one phase, since
        // both are at level 0. That leaves two entries instead of four.
        const std::vector<std::tuple<int, int>> expected =
            levels == 2 ? std::vector<std::tuple<int, int>>{{0, 1}, {0, 0}, {1, 1}, {1, 0}}
                        : std::vector<std::tuple<int, int>>{{0, 0}, {1, 0}};
        EXPECT_EQ(phases, expected);
        for (int i = 0; i < xray.numberOfNestedRegistrations(); ++i)
            EXPECT_EQ(xray.nestedRegAlg(i).optimising.value(), 0);
        EXPECT_EQ(xray.currentRegistrationIndex.value(), 0);
    }

    // L1 kept its optimised pose while the second structure was registered. Focusing it again then
    // discards that result, so a result has to be read before the focus returns.
    EXPECT_GT(vertexRms(bodyOf(output, "L1"), l1Start), 0.01) << "optimised";
    focusStructure(*input, "L1");
    EXPECT_LT(vertexRms(bodyOf(output, "L1"), l1Start), 1e-9) << "back at the start";
}

TEST(ASC2D3DRegistrationTest, RecoversAKnownPoseFromTwoFrames)
{
    auto truth = registrationSpine({"L1"});
    // Shifts the input by about 7.1 and turns it, while the frames show the unmoved truth. The run
    // therefore has to undo this motion.
    const Eigen::Matrix4d perturbation = turnAbout(registrationCentre, {4, -3, 5}, {4, -3, 5});
    auto input = registrationSpine({"L1"}, perturbation);
    input->setFocus(0);
    auto frames = registrationFrames(*truth, "L1", 96);

    ASC2D3DRegistration registration(*frames, *input, nullptr);
    registration.compute();
    const Mesh& found = bodyOf(*registration.outputCollection(), "L1");
    EXPECT_LT(vertexRms(found, bodyOf(*truth, "L1")), 0.5);
    const ScaledIso3& pose = registration.evaluation().evaluatedDeformation.globalPart;
    // Without a model a copy of the input stands in, so the pose found maps the input back to the
    // truth. Its rotation times that of the perturbation should be the identity, and the angle
    // left over is the error.
    const Eigen::Matrix3d residual = pose.rotation * perturbation.topLeftCorner<3, 3>();
    EXPECT_LT(Eigen::AngleAxisd(residual).angle() * 180.0 / std::numbers::pi, 0.5);
    // The scale is optimised along with the rest, so it could hide an error in depth. It has to
    // stay near 1 because the truth has the same size.
    EXPECT_NEAR(pose.scale, 1.0, 0.01);
}

TEST(ASC2D3DRegistrationTest, RecoversAShapeCoefficientWithThePose)
{
    // One mode: the body stretched along x (up to 1 mm) and the transverse process moved out.
    auto model = registrationSpine({"L1"});
    const Mesh& mean = bodyOf(*model, "L1");
    // One displacement per vertex in vertex order, because the loop below applies them to the mesh
    // by index.
    std::vector<Eigen::Vector3d> mode;
    for (const Eigen::Vector3d& p : worldVertices(mean))
    {
        const Eigen::Vector3d local = p - registrationCentre;
        // The limits are a little above 15 and 12, so rounding does not exclude vertices that lie
        // exactly on the faces of the body.
        const bool body = std::abs(local.x()) <= 15.01 && std::abs(local.y()) <= 12.01;
        // A body vertex at local x = 15 moves by 1 and one at x = -7.5 by -0.5. Vertices further
        // out than 15 outside the body move by 1, which keeps the process attached, and the rest
        // stay.
        mode.emplace_back(body ? local.x() / 15.0 : (local.x() > 15.0 ? 1.0 : 0.0), 0.0, 0.0);
    }
    AnatomicalStructureDeformation component{ScaledIso3()};
    // The key is the name of the mesh within the structure; the displacements belong to that mesh
    // alone.
    component.meshDeformations.emplace("body", AnatomicalStructurePointwiseDeformation(ScaledIso3(), mode));
    model->anatomicalStructure(0)->deformations()["pca_0"] = std::move(component);

    constexpr double coefficient = 1.5;
    auto truthMesh = std::make_unique<Mesh>(mean);
    for (int i = 0; i < truthMesh->numberOfVertices(); ++i)
        truthMesh->setVertex(i, mean.vertex(i) + coefficient * mode[std::size_t(i)]);
    auto frames = radiographFrames(*truthMesh, biplaneMatrices(96), 96);
    auto input = std::make_unique<GenericASC>();
    // The input already has the true shape at a wrong pose, while the model has the mean shape.
    // The start pose thus cannot match the shape, and the coefficient must come from the
    // optimisation.
    addBodyStructure(*input, "L1", movedMesh(*truthMesh, turnAbout(registrationCentre, {3, -2, 2}, {2, -2, 3})));
    input->setFocus(0);

    ASC2D3DRegistration registration(*frames, *input, model.get());
    ASSERT_EQ(registration.shapeCoefficients().size(), 1u);
    registration.compute();
    // The tolerance is a tenth of the coefficient. At local x = 15 an error of 0.15 displaces a
    // vertex by 0.15, well inside the vertex bound below.
    EXPECT_NEAR(registration.shapeCoefficients()[0], coefficient, 0.15);
    // Checks shape and pose together, since a good coefficient at a wrong pose would still leave
    // the vertices off.
    EXPECT_LT(vertexRms(bodyOf(*registration.outputCollection(), "L1"), *truthMesh), 0.5);
}
