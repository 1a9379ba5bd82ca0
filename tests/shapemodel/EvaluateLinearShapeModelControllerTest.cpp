/*
 * Drives a panel that picks one structure of a shape model and shapes it with a slider per model
 * entry, and checks what reaches the model, the evaluated copy and the display. A slider's value
 * divided by 100 becomes a coefficient, the evaluation writes the shape into its own copy, and the
 * display is repainted. The chooser and the model's focus follow each other, and a change of focus
 * rebuilds the sliders and drops the coefficients. The fixture counts evaluations and selection
 * signals; tests set the focus, and where needed the log capture, before opening the panel.
 */
#include "shapemodel/ui/EvaluateLinearShapeModelController.h"

#include "platform/core/ScopedLogCapture.h"
#include "platform/ui/DisplayWidget.h"
#include "platform/ui/MainWindowBase.h"
#include "shapemodel/EvaluateLinearShapeModel.h"
#include "tests/shapemodel/ShapeModelEvaluationFixture.h"
#include "tests/support/LoggedTexts.h"
#include "tests/support/PointExpectations.h"

#include <QComboBox>
#include <QLayout>
#include <QSlider>

#include <gtest/gtest.h>

#include <memory>

using namespace Revududu;
using namespace Revududu::Testing;

namespace
{
/// A model of A (no components), B (three) and C (five), evaluated into the algorithm's copy,
/// with a panel made as the host makes it.
struct EvaluateLinearShapeModelControllerTest : testing::Test
{
    // Structure indices are 0, 1 and 2 for A, B and C. `c` points at the model's own C, whose mesh
    // serves as the undeformed shape to compare with.
    EvaluateLinearShapeModelControllerTest()
    {
        addEvaluationStructure(model, "A", Eigen::Vector3d::Zero(), 0);
        addEvaluationStructure(model, "B", Eigen::Vector3d(20, 0, 0), 3);
        c = &addEvaluationStructure(model, "C", Eigen::Vector3d(40, 0, 0), 5);
    }

    // Separate from the constructor, so that a test can first set the focus, edit the model or
    // start capturing the log. The counters are connected before the panel exists, so anything it
    // triggers while being built is counted, and init() runs once the window and display are set.
    EvaluateLinearShapeModelController& open()
    {
        evaluation = std::make_unique<EvaluateLinearShapeModel>(model, nullptr);
        evaluation->signalEvaluated.connect([this] { ++evaluations; });
        model.signalSelectionChanged.connect([this] { ++selectionSignals; });
        panel = std::make_unique<EvaluateLinearShapeModelController>(evaluation.get());
        panel->setMainWindow(&window);
        panel->setDisplayWidget(&display);
        panel->init();
        return *panel;
    }

    // Looks the widget up on every call; the first layout item must be a combo box, since
    // qobject_cast gives null for anything else.
    QComboBox& chooser() const { return *qobject_cast<QComboBox*>(panel->layout()->itemAt(0)->widget()); }
    std::vector<QString> items() const
    {
        std::vector<QString> texts;
        for (int i = 0; i < chooser().count(); ++i)
            texts.push_back(chooser().itemText(i));
        return texts;
    }
    /// The sliders, in layout order (everything after the chooser must be one).
    std::vector<QSlider*> sliders() const
    {
        // The pointers are good only until the sliders are rebuilt, so tests ask again after a
        // change of structure.
        std::vector<QSlider*> found;
        for (int i = 1; i < panel->layout()->count(); ++i)
        {
            auto* slider = qobject_cast<QSlider*>(panel->layout()->itemAt(i)->widget());
            EXPECT_NE(slider, nullptr) << "layout item " << i;
            found.push_back(slider);
        }
        return found;
    }
    // Needs a living target; once the copy has been deleted, tests ask evaluation->target()
    // instead.
    AnatomicalStructureCollection& copy() const { return *evaluation->target(); }

    // Destruction runs in reverse order, so the panel goes before the evaluation, and both go
    // before the display, window and model they were given.
    GenericASC model;
    AnatomicalStructure* c;
    MainWindowBase window;
    DisplayWidget display;
    std::unique_ptr<EvaluateLinearShapeModel> evaluation;
    std::unique_ptr<EvaluateLinearShapeModelController> panel;
    int evaluations = 0;
    int selectionSignals = 0;
};
}    // namespace

TEST_F(EvaluateLinearShapeModelControllerTest, ChooserListsTheModelledStructuresAndShowsTheFocusedOne)
{
    model.setFocus(2);
    ScopedLogCapture log;
    open();
    EXPECT_EQ(items(), (std::vector<QString>{"B", "C"}));
    EXPECT_EQ(loggedTexts(log, Log::Warning), std::vector<std::string>{"No shape model for structure A, skipping"});
    EXPECT_EQ(chooser().currentIndex(), 1) << "C's item, not C's structure index";
    EXPECT_TRUE(window.dataModel().contains(&copy())) << "the copy is in the data tree at once";

    const std::vector<QSlider*> five = sliders();
    ASSERT_EQ(five.size(), 5u);
    for (const QSlider* slider : five)
    {
        EXPECT_EQ(slider->orientation(), Qt::Horizontal);
        EXPECT_EQ(slider->minimum(), -200);
        EXPECT_EQ(slider->maximum(), 200);
        EXPECT_EQ(slider->value(), 0);
    }
    // Opening sets no coefficients and evaluates nothing; both wait for the first slider move.
    EXPECT_TRUE(evaluation->coefficients.value().empty());
    EXPECT_EQ(evaluations, 0);
}

TEST_F(EvaluateLinearShapeModelControllerTest, ASliderSetsItsCoefficientEvaluatesAndRepaints)
{
    model.setFocus(2);
    open();
    sliders()[2]->setValue(150);
    // 150 / 100 = 1.5 lands at index 2. The vector reaches only as far as the slider moved, with
    // zeros before it, not to all five components.
    EXPECT_EQ(evaluation->coefficients.value(), (std::vector<double>{0, 0, 1.5}));
    EXPECT_EQ(evaluations, 1);
    EXPECT_EQ(display.updateCount(), 1);
    std::vector<Eigen::Vector3d> expected = meshVerticesOf(*c, "m");
    for (std::size_t j = 0; j < expected.size(); ++j)
        expected[j] += 1.5 * evaluationComponent(2, 4)[j];
    // The model's own mesh is the start and the copy is what moved: rest shape plus 1.5 times the
    // third component.
    expectPointsNear(meshVerticesOf(*copy().anatomicalStructureByIdentifier("C"), "m"), expected, 1e-5);

    sliders()[0]->setValue(-200);
    // Moving an earlier slider changes its own entry and keeps the rest, so the length stays 3.
    EXPECT_EQ(evaluation->coefficients.value(), (std::vector<double>{-2.0, 0, 1.5}));
    EXPECT_EQ(evaluations, 2);
    EXPECT_EQ(display.updateCount(), 2);
}

TEST_F(EvaluateLinearShapeModelControllerTest, ChoosingAStructureFocusesItAndRebuildsTheSlidersAtZero)
{
    model.setFocus(2);
    open();
    // The last of five sliders makes the vector five long, which the check after the repeated
    // choice relies on.
    sliders()[4]->setValue(30);
    const int before = selectionSignals;

    // Choosing the structure already in focus changes nothing.
    QSlider* kept = sliders()[0];
    // The signal is emitted by hand because setCurrentIndex with the current index emits nothing.
    emit chooser().currentIndexChanged(1);
    EXPECT_EQ(selectionSignals, before);
    // The same pointer shows that the sliders were kept, not rebuilt with equal values.
    EXPECT_EQ(sliders()[0], kept);
    EXPECT_EQ(evaluation->coefficients.value().size(), 5u);

    chooser().setCurrentIndex(0);
    EXPECT_EQ(model.focus(), 1);
    EXPECT_EQ(copy().focus(), 1);
    // Exactly one signal: the chooser following the model's focus must not set off a second
    // change.
    EXPECT_EQ(selectionSignals, before + 1);
    EXPECT_EQ(sliders().size(), 3u);
    EXPECT_TRUE(evaluation->coefficients.value().empty());
    // C keeps the shape it was given.
    EXPECT_NE(meshVerticesOf(*copy().anatomicalStructureByIdentifier("C"), "m"), meshVerticesOf(*c, "m"));

    // A focus set from elsewhere (the data tree, say) shows in the chooser.
    model.setFocus(2);
    EXPECT_EQ(chooser().currentIndex(), 1);
    EXPECT_EQ(sliders().size(), 5u);
}

TEST_F(EvaluateLinearShapeModelControllerTest, WithoutFocusNoItemIsCurrentUntilOneIsChosen)
{
    ASSERT_EQ(model.focus(), -1);
    open();
    EXPECT_EQ(chooser().currentIndex(), -1);
    EXPECT_TRUE(sliders().empty());

    // Item 0 is B, structure 1, because A has no item.
    chooser().setCurrentIndex(0);
    EXPECT_EQ(model.focus(), 1);
    EXPECT_EQ(sliders().size(), 3u);
    sliders()[1]->setValue(100);
    EXPECT_EQ(evaluations, 1);

    // A structure without a model is listed nowhere: no item, no slider.
    model.setFocus(0);
    EXPECT_EQ(chooser().currentIndex(), -1);
    EXPECT_TRUE(sliders().empty());
}

TEST_F(EvaluateLinearShapeModelControllerTest, AModelWithoutEntriesGivesAnEmptyChooserAndNoSliders)
{
    // Cleared before the panel opens, so every structure is skipped, the focused one included.
    for (AnatomicalStructure* structure : model.anatomicalStructures())
        structure->deformations().clear();
    model.setFocus(1);
    ScopedLogCapture log;
    open();
    EXPECT_EQ(chooser().count(), 0);
    EXPECT_EQ(loggedTexts(log, Log::Warning),
              (std::vector<std::string>{"No shape model for structure A, skipping",
                                        "No shape model for structure B, skipping",
                                        "No shape model for structure C, skipping"}));
    EXPECT_TRUE(sliders().empty());
}

TEST_F(EvaluateLinearShapeModelControllerTest, DeletingTheCopyThenMovingASliderIsSafe)
{
    model.setFocus(1);
    open();
    ASSERT_TRUE(window.dataModel().remove(&copy()));
    EXPECT_EQ(evaluation->target(), nullptr);
    sliders()[0]->setValue(50);
    // The copy is already gone, yet the slider still runs the evaluation, which signals once.
    EXPECT_EQ(evaluations, 1);
    // Choosing another structure still focuses the model.
    chooser().setCurrentIndex(1);
    EXPECT_EQ(model.focus(), 2);
}

TEST_F(EvaluateLinearShapeModelControllerTest, EveryEntryGetsASliderAndOneBeyondTheComponentsOnlyLogs)
{
    // The entry's name is not one of the pca_ ones, so B has four entries and four sliders but
    // still three components.
    addEvaluationComponent(*model.anatomicalStructure(1), "shape prior", "m", evaluationComponent(7, 4));
    model.setFocus(1);
    open();
    ASSERT_EQ(sliders().size(), 4u);
    sliders()[0]->setValue(100);
    // Capturing starts after the first slider's move, so the log holds only what the fourth one
    // causes. The coefficients are then {1, 0, 0, 1}.
    ScopedLogCapture log;
    sliders()[3]->setValue(100);
    EXPECT_EQ(loggedTexts(log, Log::Error),
              std::vector<std::string>{"More PCA coefficients than components: 4 given, but structure B has 3 "
                                       "component(s), pca_0 to pca_2; those beyond add nothing"});
    EXPECT_EQ(evaluation->status(), Algorithm::Success);
    std::vector<Eigen::Vector3d> expected = meshVerticesOf(*model.anatomicalStructure(1), "m");
    // Only the first component counts, with factor 1; the added entry must leave no trace in the
    // mesh.
    for (std::size_t j = 0; j < expected.size(); ++j)
        expected[j] += evaluationComponent(0, 4)[j];
    expectPointsNear(meshVerticesOf(*copy().anatomicalStructureByIdentifier("B"), "m"), expected, 1e-5);

    // The sliders of the components still shape the structure.
    sliders()[1]->setValue(-50);
    EXPECT_EQ(evaluation->status(), Algorithm::Success);
    // -50 gives -0.5, added to the shape already expected, since the first slider still stands at
    // 1.
    for (std::size_t j = 0; j < expected.size(); ++j)
        expected[j] -= 0.5 * evaluationComponent(1, 4)[j];
    expectPointsNear(meshVerticesOf(*copy().anatomicalStructureByIdentifier("B"), "m"), expected, 1e-5);
}
