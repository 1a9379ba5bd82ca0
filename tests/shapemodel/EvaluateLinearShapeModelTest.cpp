/*
 * Runs EvaluateLinearShapeModel on two small structures and compares the written target with
 * vertices worked out by the tests. A coefficient weighs the component whose key carries its
 * index, the weighted sum gathers in evaluatedDeformation, and the focused structure plus that sum
 * goes into the target. The fixture holds the model, the evaluation and a counter of its signals;
 * a test sets coefficients, calls compute and looks at target, log and status. Several tests
 * depend on what an earlier compute left in the same evaluation. The last two tests build their
 * own objects and check creation and parameters.
 */
#include "shapemodel/EvaluateLinearShapeModel.h"

#include "platform/core/ScopedLogCapture.h"
#include "tests/plugin/PluginTestData.h"
#include "tests/shapemodel/ShapeModelEvaluationFixture.h"
#include "tests/support/LoggedTexts.h"
#include "tests/support/PointExpectations.h"
#include "tests/support/SpecialValues.h"

#include <Eigen/Geometry>
#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <memory>

using namespace Revududu;
using namespace Revududu::Testing;

namespace
{
// Attribute key under which a run stores a component's divisor on the model's entry. The lookup
// goes by exact text, so the spelling here has to stay the same as the one the evaluation writes.
const std::string divisorAttribute = "max_displacment_mesh_deformation_m";

/// A model of structure "A" (tetrahedron at the origin, components "pca_0" to "pca_2" and
/// "pca_10" of mesh "m") and structure "B" (another tetrahedron, no components), with A in
/// focus; evaluated into the copy the algorithm makes.
struct EvaluateLinearShapeModelTest : testing::Test
{
    // The focus is set before the evaluation is built, so the copy starts with A in focus. As
    // text, "pca_10" sorts between "pca_1" and "pca_2", and it leaves a gap after "pca_2"; this
    // lets the tests tell lookup by index from lookup by position.
    EvaluateLinearShapeModelTest()
    {
        a = &addEvaluationStructure(model, "A", Eigen::Vector3d::Zero(), 3);
        addEvaluationComponent(*a, "pca_10", "m", evaluationComponent(10, 4));
        b = &addEvaluationStructure(model, "B", Eigen::Vector3d(50, 0, 0), 0);
        model.setFocus(0);
        evaluation = std::make_unique<EvaluateLinearShapeModel>(model, nullptr);
        // A refused run does not send this signal, so the counter separates runs that stopped
        // early from runs that went through.
        evaluation->signalEvaluated.connect([this] { ++evaluations; });
    }

    // Dereferences the target unchecked, so it must not be called once the copy is destroyed and
    // target() is null.
    AnatomicalStructure& targetA() const { return *evaluation->target()->anatomicalStructureByIdentifier("A"); }
    /// S's vertices plus the weighted components.
    std::vector<Eigen::Vector3d> shaped(const std::vector<std::pair<int, double>>& weights) const
    {
        // The components come from evaluationComponent and not from the store, so the expectation
        // does not depend on the lookup under test. The pairs {0, 0.5} and {1, -1} give v + 0.5 *
        // c0 - c1 for a vertex v; an empty list gives the plain mesh. Tests that replace a
        // component they weigh have to work out their own expectation.
        std::vector<Eigen::Vector3d> vertices = meshVerticesOf(*a, "m");
        for (const auto& [n, w] : weights)
            for (std::size_t j = 0; j < vertices.size(); ++j)
                vertices[j] += w * evaluationComponent(n, 4)[j];
        return vertices;
    }

    // Declared before the evaluation and therefore destroyed after it, because the evaluation
    // keeps referring to the model it was given.
    GenericASC model;
    // Not owned: a and b point at structures inside the model. a is still used after B was added,
    // so adding a structure must not move the others.
    AnatomicalStructure* a;
    AnatomicalStructure* b;
    std::unique_ptr<EvaluateLinearShapeModel> evaluation;
    int evaluations = 0;
};
}    // namespace

// The cases share one evaluation, so they also show that a run starts its sum from zero: after
// {1.0}, the run with {0, 2} must hold nothing of component 0. Surplus coefficients are logged as
// an error, yet the run succeeds with the components there are.
TEST_F(EvaluateLinearShapeModelTest, CoefficientsWeighTheComponentsOfTheirIndex)
{
    struct Case
    {
        const char* what;
        std::vector<double> coefficients;
        // Pairs of component index and weight, as shaped() takes them; a coefficient that should
        // add nothing is left out.
        std::vector<std::pair<int, double>> expected;
        std::vector<std::string> errors = {};
    };
    // "pca_10" is not counted. With no "pca_3" the run of components ends at "pca_2", so the
    // fourth coefficient has nothing to weigh and does not fall to "pca_10".
    const std::vector<std::string> oneBeyond = {
        "More PCA coefficients than components: 4 given, but structure A has 3 component(s), pca_0 to pca_2; those "
        "beyond add nothing"};
    const Case cases[] = {
        {"no coefficients", {}, {}},
        {"one", {1.0}, {{0, 1.0}}},
        {"the second doubled", {0, 2}, {{1, 2.0}}},
        {"as many as the unbroken run of components, at the ends of the range", {-1000, 1000, 0.5},
         {{0, -1000}, {1, 1000}, {2, 0.5}}},
        {"index 2 is pca_2, not the third key in store order (pca_10)", {0, 0, 1}, {{2, 1.0}}},
        {"more than the unbroken run of components", {0.5, -1, 2, 3}, {{0, 0.5}, {1, -1}, {2, 2}}, oneBeyond},
    };
    for (const Case& c : cases)
    {
        SCOPED_TRACE(c.what);
        evaluation->coefficients.setValue(c.coefficients);
        ScopedLogCapture log;
        evaluation->compute();
        EXPECT_EQ(evaluation->status(), Algorithm::Success);
        // Single-float vertices: the error grows with the shape.
        double largest = 1.0;
        // Coefficients of -1000 and 1000 give a tolerance of 1e-5 * 1000 = 0.01; with none beyond
        // 1 in size it stays at 1e-5.
        for (const double coefficient : c.coefficients)
            largest = std::max(largest, std::abs(coefficient));
        expectPointsNear(meshVerticesOf(targetA(), "m"), shaped(c.expected), 1e-5 * largest);
        EXPECT_EQ(loggedTexts(log, Log::Error), c.errors);
        // Creating an accumulator that was not there yet is no resize and must not warn like one.
        EXPECT_TRUE(log.messages(Log::Warning).empty());
    }
    // The other objects of S reach T as they are; the other structure is not touched.
    EXPECT_EQ(targetA().keypoints()["k"].value(), a->keypoints()["k"].value());
    expectPointsNear(meshVerticesOf(*evaluation->target()->anatomicalStructureByIdentifier("B"), "m"),
                     meshVerticesOf(*b, "m"), 0);
}

// Coefficients that cannot make a shape of this structure fail the run with one error that
// says what is wrong, and change neither the target nor the accumulated shape.
TEST_F(EvaluateLinearShapeModelTest, RefusedCoefficientsFailTheRunAndChangeNothing)
{
    // A good run comes first so that target and accumulator hold component 0. Had they been
    // untouched, a refused run that cleared them would go unnoticed.
    evaluation->coefficients.setValue({1.0});
    evaluation->compute();
    const std::vector<Eigen::Vector3d> before = meshVerticesOf(targetA(), "m");
    // Both lists are copies; references would follow the very changes the comparison looks for.
    const std::vector<Eigen::Vector3d> accumulated = *evaluation->evaluatedDeformation.meshDeformations.at("m").displacements;
    struct Case
    {
        std::vector<double> coefficients;
        std::string error;
    };
    // In {1, nan} the first value is valid but must not be applied either: one bad value refuses
    // the whole list. 1e300 is finite and fails on the range alone.
    const Case cases[] = {
        {{1, notANumber}, "the parameter \"coefficients\" holds nan, but it takes a list of numbers from -1000 to 1000"},
        {{-infinity}, "the parameter \"coefficients\" holds -inf, but it takes a list of numbers from -1000 to 1000"},
        {{1e300}, "the parameter \"coefficients\" holds 1e+300, but it takes a list of numbers from -1000 to 1000"},
    };
    for (const Case& c : cases)
    {
        SCOPED_TRACE(c.error);
        evaluation->coefficients.setValue(c.coefficients);
        ScopedLogCapture log;
        evaluation->compute();
        EXPECT_EQ(evaluation->status(), Algorithm::Error);
        EXPECT_EQ(loggedTexts(log, Log::Error), std::vector<std::string>{c.error});
        expectPointsNear(meshVerticesOf(targetA(), "m"), before, 0);
        expectPointsNear(*evaluation->evaluatedDeformation.meshDeformations.at("m").displacements, accumulated, 0);
    }
    // Still the one signal of the good run.
    EXPECT_EQ(evaluations, 1);
}

// One collectionChanged is expected per run, also for the second run, which has the same
// coefficients and writes the same shape. A run is not skipped because its input stayed equal.
TEST_F(EvaluateLinearShapeModelTest, TheTargetGetsEveryObjectOfTheStructureButNotTheModelsComponents)
{
    int targetChanges = 0;
    evaluation->target()->collectionChanged.connect([&targetChanges] { ++targetChanges; });
    evaluation->coefficients.setValue({1.0});
    evaluation->compute();
    evaluation->compute();
    EXPECT_EQ(targetChanges, 2);
    EXPECT_TRUE(targetA().deformations().empty()) << "the copy stays no model of its own";

    // Objects S gained after the copy was made reach the target on the next move.
    a->keypoints()["added"] = Eigen::Vector3d(4, 5, 6);
    a->meshes().set("second", evaluationTetrahedron(Eigen::Vector3d(0, 20, 0)));
    evaluation->compute();
    EXPECT_EQ(targetA().keypoints()["added"].value(), Eigen::Vector3d(4, 5, 6));
    expectPointsNear(meshVerticesOf(targetA(), "second"), meshVerticesOf(*a, "second"), 0);
    // Three runs with coefficient 1 leave component 0 in the mesh once, because a run starts from
    // the model's vertices and not from those already in the target.
    expectPointsNear(meshVerticesOf(targetA(), "m"), shaped({{0, 1.0}}), 1e-5);
}

// In this mode a component is divided by the length of its longest displacement, but by no less
// than 1, so short components are not enlarged. The lengths in small are 0.4, 0.3, 0.2 and about
// 0.14, which gives 1; those in large are 7.5, 1, 4.5 and 6, which gives 7.5.
TEST_F(EvaluateLinearShapeModelTest, MaxDisplacementDividesByTheLargestLengthCachedOnTheModelEntry)
{
    // Component 0 is no longer than 0.4 (divisor 1); component 1 reaches 7.5.
    std::vector<Eigen::Vector3d> small = {{0.4, 0, 0}, {0, 0.3, 0}, {0, 0, -0.2}, {0.1, 0.1, 0}};
    std::vector<Eigen::Vector3d> large = {{0, 7.5, 0}, {1, 0, 0}, {0, 0, 4.5}, {-6, 0, 0}};
    addEvaluationComponent(*a, "pca_0", "m", small);
    addEvaluationComponent(*a, "pca_1", "m", large);
    evaluation->scalingMode.setValue(EvaluateLinearShapeModel::MaxDisplacement);
    // Connected after both components were put in, so their insertion is not counted.
    int modified = 0;
    a->deformations().entryModified.connect(
        [&modified](const std::string& key, const auto&, auto&) { modified += key == "pca_1"; });

    // Coefficient 3 becomes the weight 3 / 7.5 = 0.4. Component 1 thus moves the first vertex by
    // (0, 3, 0), on top of the (0.4, 0, 0) from component 0.
    evaluation->coefficients.setValue({1.0, 3.0});
    evaluation->compute();
    std::vector<Eigen::Vector3d> expected = meshVerticesOf(*a, "m");
    for (std::size_t j = 0; j < expected.size(); ++j)
        expected[j] += small[j] + 3.0 / 7.5 * large[j];
    expectPointsNear(meshVerticesOf(targetA(), "m"), expected, 1e-5);
    double stored = 0;
    ASSERT_TRUE(a->deformations()["pca_1"].attributes().param(divisorAttribute, stored));
    EXPECT_EQ(stored, 7.5);
    ASSERT_TRUE(a->deformations()["pca_0"].attributes().param(divisorAttribute, stored));
    EXPECT_EQ(stored, 1.0);
    // Storing the divisor changes the model's own entry, and listeners hear of it once.
    EXPECT_EQ(modified, 1);

    // A changed component keeps its cached divisor.
    for (Eigen::Vector3d& d : large)
        d *= 2;
    a->deformations()["pca_1"].modify([&] { a->deformations()["pca_1"].value().meshDeformations.at("m").displacements = large; },
                                      false);
    // Drops whatever the test's own edit has counted, so the check at the end concerns the run
    // alone.
    modified = 0;
    // The longest vector is now 15, but the stored 7.5 still divides, so coefficient 1 moves the
    // first vertex by 15 / 7.5 = 2.
    evaluation->coefficients.setValue({0.0, 1.0});
    evaluation->compute();
    expected = meshVerticesOf(*a, "m");
    for (std::size_t j = 0; j < expected.size(); ++j)
        expected[j] += large[j] / 7.5;
    expectPointsNear(meshVerticesOf(targetA(), "m"), expected, 1e-5);
    // A divisor found on the entry is read without modifying it, so no signal goes out.
    EXPECT_EQ(modified, 0);
}

// The pose applies to the shape after the components were added. A point at the origin, for
// example, has the offset (-2.5, -2.5, -2.5) from the centre; a quarter turn about z makes it
// (2.5, -2.5, -2.5), so the point ends at (5, 0, 0).
TEST_F(EvaluateLinearShapeModelTest, TheCallersGlobalTransformMovesTheWholeShapedStructure)
{
    const Eigen::Vector3d centre(2.5, 2.5, 2.5);
    const Eigen::Matrix3d turn = Eigen::AngleAxisd(EIGEN_PI / 2, Eigen::Vector3d::UnitZ()).toRotationMatrix();
    evaluation->coefficients.setValue({1.0});
    evaluation->evaluatedDeformation.globalPart = ScaledIso3(centre, turn, Eigen::Vector3d::Zero(), 1.0);
    // Those told of the evaluation see the target as it was.
    std::vector<Eigen::Vector3d> seen;
    // Called inside compute before the target is written, so seen receives the unshaped vertices.
    // A listener that needs the new shape cannot read it from the target at this point.
    evaluation->signalEvaluated.connect([&] { seen = meshVerticesOf(targetA(), "m"); });
    evaluation->compute();
    EXPECT_EQ(seen, meshVerticesOf(*a, "m"));

    std::vector<Eigen::Vector3d> expected = shaped({{0, 1.0}});
    for (Eigen::Vector3d& p : expected)
        p = centre + turn * (p - centre);
    expectPointsNear(meshVerticesOf(targetA(), "m"), expected, 1e-5);
    // The keypoint does not pass through single-float vertices, hence the much smaller tolerance.
    EXPECT_LE((targetA().keypoints()["k"].value() - (centre + turn * (a->keypoints()["k"].value() - centre))).norm(), 1e-9);
    expectPointsNear(meshVerticesOf(*evaluation->target()->anatomicalStructureByIdentifier("B"), "m"),
                     meshVerticesOf(*b, "m"), 0);
    EXPECT_EQ(evaluations, 1);
    // The pose is input and stays set for later runs until a focus change clears it.
    EXPECT_TRUE(evaluation->evaluatedDeformation.globalPart.center.has_value()) << "compute keeps the caller's pose";
}

TEST_F(EvaluateLinearShapeModelTest, TheCopyIsNoModelAndFollowsTheModelsFocus)
{
    // Put in before the evaluation is built, because the copy is made during construction.
    model.deformations()["own"] = AnatomicalStructureDeformation(ScaledIso3());
    EvaluateLinearShapeModel fresh(model, nullptr);
    AnatomicalStructureCollection& copy = *fresh.target();
    ASSERT_NE(&copy, &model);
    EXPECT_TRUE(copy.anatomicalStructureByIdentifier("A")->deformations().empty());
    EXPECT_TRUE(copy.deformations().has("own")) << "the collection's own store is kept";
    EXPECT_EQ(copy.focus(), 0);

    int modelSignals = 0;
    int copySignals = 0;
    model.signalSelectionChanged.connect([&] { ++modelSignals; });
    copy.signalSelectionChanged.connect([&] { ++copySignals; });
    // A change must arrive once on either side: this call signals on model and copy, and
    // copy.setFocus(0) signals on both again, which makes two each. A link that sent a change back
    // to its origin would count more.
    model.setFocus(1);
    EXPECT_EQ(copy.focus(), 1);
    copy.setFocus(0);
    EXPECT_EQ(model.focus(), 0);
    EXPECT_EQ(modelSignals, 2);
    EXPECT_EQ(copySignals, 2);

    // Ownership of the copy passes to first, so a second takeOutput has nothing to give, while
    // target() still points at the copy.
    const OwningDataList first = fresh.takeOutput();
    ASSERT_EQ(first.size(), 1u);
    EXPECT_EQ(first[0], static_cast<Data*>(&copy));
    EXPECT_TRUE(fresh.takeOutput().empty());
    EXPECT_EQ(fresh.target(), &copy) << "the evaluation goes on writing into the copy handed over";
}

// Coefficients and accumulators belong to one structure. Accumulators are keyed by mesh name, and
// B has a mesh "m" too, so without the clearing, what was gathered for A could be taken for B's.
TEST_F(EvaluateLinearShapeModelTest, AFocusChangeClearsCoefficientsAndAccumulators)
{
    evaluation->coefficients.setValue({1.0, 0.5});
    // A centre alone neither turns nor shifts anything, so the shape expected below contains no
    // pose; it gives the focus change something to clear.
    evaluation->evaluatedDeformation.globalPart = ScaledIso3(Eigen::Vector3d(1, 1, 1));
    evaluation->compute();
    ASSERT_EQ(evaluation->evaluatedDeformation.meshDeformations.size(), 1u);
    int changes = 0;
    evaluation->coefficients.signalValueChanged.connect([&changes] { ++changes; });

    model.setFocus(1);
    EXPECT_TRUE(evaluation->coefficients.value().empty());
    EXPECT_EQ(changes, 1);
    EXPECT_TRUE(evaluation->evaluatedDeformation.meshDeformations.empty());
    EXPECT_FALSE(evaluation->evaluatedDeformation.globalPart.center.has_value());
    // The target keeps the shape last written into it.
    expectPointsNear(meshVerticesOf(targetA(), "m"), shaped({{0, 1.0}, {1, 0.5}}), 1e-5);

    // B has no components: the lone coefficient is an error, and B is written as it is.
    evaluation->coefficients.setValue({1.0});
    ScopedLogCapture log;
    evaluation->compute();
    EXPECT_EQ(evaluation->status(), Algorithm::Success);
    EXPECT_EQ(loggedTexts(log, Log::Error),
              std::vector<std::string>{"More PCA coefficients than components: 1 given, but structure B has no "
                                       "component; those beyond add nothing"});
}

TEST_F(EvaluateLinearShapeModelTest, AccumulatorsAreReusedAndResizedToTheMesh)
{
    evaluation->coefficients.setValue({1.0});
    evaluation->compute();
    // The address is only compared, never read through. It stays the same when a run zeroes the
    // list in place instead of allocating a new one.
    const Eigen::Vector3d* storage = evaluation->evaluatedDeformation.meshDeformations.at("m").displacements->data();
    evaluation->coefficients.setValue({0.0, 1.0});
    ScopedLogCapture quiet;
    evaluation->compute();
    EXPECT_EQ(evaluation->evaluatedDeformation.meshDeformations.at("m").displacements->data(), storage);
    EXPECT_TRUE(quiet.messages(Log::Warning).empty());

    // An accumulator of another length (a caller's, say) starts again from zeros.
    evaluation->evaluatedDeformation.meshDeformations.at("m").displacements->resize(9, Eigen::Vector3d::Ones());
    ScopedLogCapture log;
    evaluation->compute();
    EXPECT_EQ(loggedTexts(log, Log::Warning), std::vector<std::string>{"Resizing displacements"});
    // Neither the four vectors of the earlier run nor the five ones added by resize may reach the
    // shape.
    expectPointsNear(meshVerticesOf(targetA(), "m"), shaped({{1, 1.0}}), 1e-5);
}

// A list of the wrong length is skipped with a warning that names component, mesh and both counts.
// A component without displacements is skipped silently, hence one warning for two components that
// add nothing.
TEST_F(EvaluateLinearShapeModelTest, AComponentThatDoesNotFitTheMeshAddsNothing)
{
    addEvaluationComponent(*a, "pca_1", "m", evaluationComponent(1, 3));
    addEvaluationComponent(*a, "pca_2", "m", std::nullopt);
    evaluation->coefficients.setValue({1.0, 1.0, 1.0});
    ScopedLogCapture log;
    evaluation->compute();
    expectPointsNear(meshVerticesOf(targetA(), "m"), shaped({{0, 1.0}}), 1e-5);
    const std::vector<std::string> warnings = loggedTexts(log, Log::Warning);
    ASSERT_EQ(warnings.size(), 1u);
    EXPECT_NE(warnings[0].find("pca_1"), std::string::npos) << warnings[0];
    EXPECT_NE(warnings[0].find("mesh m"), std::string::npos) << warnings[0];
    EXPECT_NE(warnings[0].find("3 displacements for the 4 vertices"), std::string::npos) << warnings[0];
    EXPECT_EQ(evaluation->evaluatedDeformation.meshDeformations.at("m").displacements->size(), 4u);
}

TEST_F(EvaluateLinearShapeModelTest, ATargetThatWasDestroyedIsNoLongerWritten)
{
    OwningDataList handedOver = evaluation->takeOutput();
    // Assigning an empty list destroys the copy, which the list has owned since takeOutput.
    handedOver = OwningDataList();
    EXPECT_EQ(evaluation->target(), nullptr);
    evaluation->coefficients.setValue({1.0});
    evaluation->compute();
    // The signal is sent all the same: without a target the run still evaluates, and just the
    // writing is left out.
    EXPECT_EQ(evaluations, 1);
    // The link ended with the copy: the model's focus changes alone.
    model.setFocus(1);
    EXPECT_EQ(model.focus(), 1);
}

TEST_F(EvaluateLinearShapeModelTest, WithoutAFocusedStructureTheRunAsksForOneAndChangesNothing)
{
    model.setFocus(-1);
    // Set after the focus change, since a focus change empties the coefficients.
    evaluation->coefficients.setValue({1.0});
    ScopedLogCapture log;
    evaluation->compute();
    EXPECT_EQ(evaluation->status(), Algorithm::MissingInput);
    EXPECT_EQ(loggedTexts(log, Log::Error),
              std::vector<std::string>{"No structure of the shape model has the focus: focus the structure to evaluate "
                                       "(on the host's command line with --focus <index>)"});
    EXPECT_EQ(evaluations, 0);
    EXPECT_TRUE(evaluation->evaluatedDeformation.meshDeformations.empty());
}

// The first item has to be a collection with a key starting with "pca_", on a structure or in its
// own store; "pca" lacks the underscore and "PCA_0" differs in case. A second item has to be a
// collection too and becomes the target.
TEST(EvaluateLinearShapeModelCreationTest, OneOrTwoCollectionsTheFirstAModel)
{
    PluginTestData d;
    auto ownStoreModel = std::make_unique<GenericASC>();
    addEvaluationStructure(*ownStoreModel, "A", Eigen::Vector3d::Zero(), 0);
    ownStoreModel->deformations()["pca_0"] = AnatomicalStructureDeformation(ScaledIso3());
    auto keyedAside = [](const std::string& key) {
        auto collection = std::make_unique<GenericASC>();
        addEvaluationStructure(*collection, "A", Eigen::Vector3d::Zero(), 0);
        collection->anatomicalStructure(0)->deformations()[key] = AnatomicalStructureDeformation(ScaledIso3());
        return collection;
    };
    const std::unique_ptr<GenericASC> pcaOnly = keyedAside("pca");
    const std::unique_ptr<GenericASC> upperCase = keyedAside("PCA_0");
    Mesh mesh;

    enum Target
    {
        None,
        Copy,
        Second,
    };
    struct Case
    {
        const char* what;
        DataList data;
        bool compatible;
        Target target;
    };
    const Case cases[] = {
        {"one model", {d.model.get()}, true, Copy},
        {"a model and a target", {d.model.get(), d.first.get()}, true, Second},
        {"\"pca\" only", {pcaOnly.get()}, false, None},
        {"\"PCA_0\" only", {upperCase.get()}, false, None},
        {"\"pca_\" only in the collection's own store", {ownStoreModel.get()}, true, Copy},
        {"a model and a mesh", {d.model.get(), &mesh}, false, None},
        {"three collections", {d.model.get(), d.first.get(), d.second.get()}, false, None},
        {"nothing", {}, false, None},
    };
    for (const Case& c : cases)
    {
        SCOPED_TRACE(c.what);
        // With a null out pointer the call just answers whether the data fit. The call below must
        // give the same answer and also create the algorithm.
        EXPECT_EQ(EvaluateLinearShapeModel::createCompatible(c.data, nullptr), c.compatible);
        Algorithm* out = nullptr;
        ASSERT_EQ(EvaluateLinearShapeModel::createCompatible(c.data, &out), c.compatible);
        // Owns the algorithm for this pass, so it is gone before the data it refers to.
        const std::unique_ptr<EvaluateLinearShapeModel> evaluation(dynamic_cast<EvaluateLinearShapeModel*>(out));
        if (!c.compatible)
        {
            EXPECT_EQ(out, nullptr);
            continue;
        }
        ASSERT_NE(evaluation, nullptr);
        EXPECT_EQ(static_cast<Data*>(&evaluation->model()), c.data[0]);
        if (c.target == Second)
        {
            EXPECT_EQ(static_cast<Data*>(evaluation->target()), c.data[1]);
            EXPECT_TRUE(evaluation->takeOutput().empty()) << "a caller's target is never handed over";
        }
        else
        {
            ASSERT_NE(evaluation->target(), nullptr);
            EXPECT_NE(static_cast<Data*>(evaluation->target()), c.data[0]);
            EXPECT_EQ(evaluation->takeOutput().size(), 1u);
        }
    }
}

TEST(EvaluateLinearShapeModelCreationTest, ParametersInOrderWithTheirRangeAndModesButNoAttributes)
{
    GenericASC model;
    EvaluateLinearShapeModel evaluation(model, nullptr);
    Properties configuration;
    evaluation.configuration(&configuration);
    // The start values differ from the defaults, an empty list and Unscaled, so a value left
    // unwritten would be noticed.
    std::vector<double> coefficients{1.0};
    int mode = -1;
    ASSERT_TRUE(configuration.param("coefficients", coefficients));
    EXPECT_TRUE(coefficients.empty());
    ASSERT_TRUE(configuration.param("scalingMode", mode));
    EXPECT_EQ(mode, EvaluateLinearShapeModel::Unscaled);
    std::vector<std::string> names;
    for (const ParameterBase* parameter : evaluation.parameters())
    {
        names.push_back(parameter->name());
        EXPECT_TRUE(parameter->attributes().empty()) << parameter->name();
        EXPECT_TRUE(configuration.paramAttributes(parameter->name()).empty()) << parameter->name();
    }
    EXPECT_EQ(names, (std::vector<std::string>{"coefficients", "scalingMode"}));
    EXPECT_EQ(evaluation.coefficients.acceptedValues(), "a list of numbers from -1000 to 1000");
    EXPECT_EQ(evaluation.scalingMode.acceptedValues(), "an enumeration: 0 Unscaled, 1 MaxDisplacement");

    // The enumeration travels as its integer, so 1 has to arrive as MaxDisplacement.
    Properties set;
    set.setParam("coefficients", std::vector<double>{0.5, -2});
    set.setParam("scalingMode", 1);
    evaluation.configure(&set);
    EXPECT_EQ(evaluation.coefficients.value(), (std::vector<double>{0.5, -2}));
    EXPECT_EQ(evaluation.scalingMode.value(), EvaluateLinearShapeModel::MaxDisplacement);
}
