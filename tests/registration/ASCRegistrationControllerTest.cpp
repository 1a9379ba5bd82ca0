/*
 * Drives the registration's panel through its own buttons and slider, without showing it, and
 * checks what happens to the data. The fixture keeps the data in the window's model, builds a
 * registration on it and files one fake method that translates by a known amount, so the expected
 * positions can be worked out by hand. A test picks the mode or replaces the registration first,
 * then builds the panel, then clicks. The panel holds on to the registration and to a dissolved
 * pose link, so destroying it is a step under test too.
 */
#include "registration/ui/ASCRegistrationController.h"

#include "platform/data/LinkPose.h"
#include "platform/image/SharedImageSet.h"
#include "platform/ui/DisplayWidget.h"
#include "platform/ui/MainWindowBase.h"
#include "registration/ASCRegistration.h"
#include "registration/ui/RegistrationSequenceWidget.h"
#include "tests/deformation/CollectionDeformationTesting.h"
#include "tests/plugin/PluginTestData.h"
#include "tests/registration/FakeRegistrationMethods.h"

#include <QGroupBox>
#include <QLabel>
#include <QPushButton>
#include <QSlider>
#include <QVBoxLayout>

#include <gtest/gtest.h>

#include <memory>
#include <string>
#include <vector>

using namespace Revududu;
using namespace Revududu::Testing;

namespace
{
// Serves both as the offset between the two collections and as the translation of the fake method,
// so a full run puts the moving collection exactly onto the fixed one.
const Eigen::Vector3d shift(10, 0, 0);

// The model keeps the set and the returned pointer is a plain observer: it dangles once a test
// removes the set from the model.
SharedImageSet* addImageSet(DataModel& model, const std::string& name, DataGroup* group)
{
    return dynamic_cast<SharedImageSet*>(model.add(imageSetOf(PixelType::Float, Modality::CT), name, group));
}

// Both collections get a structure of the same identifier and the same keypoint layout, so they
// differ by the offset alone.
GenericASC* addCollection(DataModel& model, const std::string& name, DataGroup* group, const Eigen::Vector3d& offset)
{
    auto collection = std::make_unique<GenericASC>();
    addWithKeypoints(*collection, "L1", spreadKeypoints(offset));
    return dynamic_cast<GenericASC*>(model.add(std::move(collection), name, group));
}

/// The fixed collection sits in a group with the image sets "CT a" and "CT b" (the first the
/// fixed image), the moving one in a group with "MR" (the moving image). The fixed collection
/// lies `shift` further along x.
struct ASCRegistrationControllerTest : testing::Test
{
    ASCRegistrationControllerTest()
    {
        // The groups come first because the data are added into them, and registerWith comes last
        // because it dereferences the collections. "CT a" is added ahead of "CT b", the order in
        // which the panel test expects their buttons.
        fixedGroup = dynamic_cast<DataGroup*>(model().add(std::make_unique<DataGroup>("fixed side")));
        movingGroup = dynamic_cast<DataGroup*>(model().add(std::make_unique<DataGroup>("moving side")));
        ctA = addImageSet(model(), "CT a", fixedGroup);
        fixed = addCollection(model(), "fixed", fixedGroup, shift);
        ctB = addImageSet(model(), "CT b", fixedGroup);
        mr = addImageSet(model(), "MR", movingGroup);
        moving = addCollection(model(), "moving", movingGroup, Eigen::Vector3d::Zero());
        registerWith(mr);
    }

    /// A registration onto the fixed collection, with or without a moving image set, that
    /// translates by `shift`.
    void registerWith(SharedImageSet* movingImage)
    {
        // Assigning destroys the previous registration, so this has to run before panel() hands
        // its raw pointer to a controller.
        registration = std::make_unique<ASCRegistration>(*fixed, *moving, ctA, movingImage);
        ASCRegistration::MethodList methods;
        methods.push_back(std::make_unique<TranslateInPlace>(shift));
        registration->replaceRegistrationSequence(std::move(methods), false);
    }

    DataModel& model() { return window.dataModel(); }
    /// A panel of the registration, built as the host builds it.
    std::unique_ptr<ASCRegistrationController> panel()
    {
        // The controller gets the window and the display before init, as it needs the data model
        // for links and the display for redraws. The caller owns the panel and has to drop it
        // before the registration goes.
        auto controller = std::make_unique<ASCRegistrationController>(registration.get());
        controller->setMainWindow(&window);
        controller->setDisplayWidget(&display);
        controller->init();
        return controller;
    }
    static QPushButton* button(const QWidget& panel, const QString& text)
    {
        // Buttons are looked up by their visible text and the first match wins. Without a match
        // the result is null, which most callers dereference directly, so a renamed button ends
        // the test there.
        for (QPushButton* candidate : panel.findChildren<QPushButton*>())
            if (candidate->text() == text)
                return candidate;
        return nullptr;
    }
    static std::vector<QString> texts(const QList<QPushButton*>& buttons)
    {
        std::vector<QString> all;
        for (const QPushButton* b : buttons)
            all.push_back(b->text());
        return all;
    }
    // The x of one keypoint is enough to follow the whole run, since the fake method translates
    // along x only.
    double movingX() const { return keypointOf(*moving->anatomicalStructureByIdentifier("L1"), "b").x(); }
    bool poseLinked() { return model().hasLink<LinkPose>({moving, mr}); }

    // Declared ahead of the registration, hence destroyed after it: the registration refers to
    // collections and image sets that live in this window's model.
    MainWindowBase window;
    DisplayWidget display;
    // Observers of data in the model, filled by the constructor.
    DataGroup* fixedGroup;
    DataGroup* movingGroup;
    SharedImageSet* ctA;
    SharedImageSet* ctB;
    SharedImageSet* mr;
    GenericASC* fixed;
    GenericASC* moving;
    std::unique_ptr<ASCRegistration> registration;
};
}    // namespace

TEST_F(ASCRegistrationControllerTest, PanelShowsItsWidgetsInOrderBelowTheHostsEditor)
{
    const std::unique_ptr<ASCRegistrationController> controller = panel();
    QVBoxLayout& layout = *controller->layout();
    // The host puts its own widgets above, so the search starts from the sequence editor instead
    // of a fixed index. If there is none, first ends at the count and the assertion below reports
    // 0 instead of 5.
    int first = 0;
    while (first < layout.count() && !qobject_cast<detail::RegistrationSequenceWidget*>(layout.itemAt(first)->widget()))
        ++first;
    ASSERT_EQ(layout.count() - first, 5) << "sequence editor, Compute, Interpolate Result, image buttons, Reset";
    EXPECT_EQ(qobject_cast<QPushButton*>(layout.itemAt(first + 1)->widget())->text(), "Compute");
    auto* interpolation = qobject_cast<QGroupBox*>(layout.itemAt(first + 2)->widget());
    ASSERT_NE(interpolation, nullptr);
    EXPECT_EQ(interpolation->title(), "Interpolate Result");
    QWidget* row = layout.itemAt(first + 3)->widget();
    // The sets of the fixed group are pulled back and those of the moving group pushed forward.
    // "CT b" gets a button although the registration was not given it, so the group decides and
    // not the registration's own images.
    EXPECT_EQ(texts(row->findChildren<QPushButton*>()),
              (std::vector<QString>{"Pullback CT a", "Pullback CT b", "Pushforward MR"}));
    EXPECT_EQ(qobject_cast<QPushButton*>(layout.itemAt(first + 4)->widget())->text(), "Reset");
    EXPECT_EQ(controller->findChildren<QPushButton*>("compute").size(), 0) << "one Compute button only";

    auto* slider = interpolation->findChild<QSlider*>();
    ASSERT_NE(slider, nullptr);
    // The slider has 100 positions, and its last one, 99, stands for the full result that the
    // label calls 100%.
    EXPECT_EQ(std::pair(slider->minimum(), slider->maximum()), std::pair(0, 99));
    EXPECT_EQ(slider->value(), 99);
    std::vector<QString> labels;
    for (const QLabel* label : interpolation->findChildren<QLabel*>())
        labels.push_back(label->text());
    EXPECT_EQ(labels, (std::vector<QString>{"0%", "100%"}));

    // The panel is never shown, so isVisible would be false in any case; isVisibleTo tells whether
    // the group would appear together with its panel.
    EXPECT_TRUE(interpolation->isVisibleTo(controller.get()));
    EXPECT_FALSE(interpolation->isEnabled());
    EXPECT_FALSE(button(*controller, "Reset")->isEnabled());
}

TEST_F(ASCRegistrationControllerTest, CollectionsAtTheTopLevelGetNoImageButtons)
{
    // Without a group there are no neighbouring image sets to offer. The registration still
    // receives "CT a" as its fixed image, which must not produce a button by itself.
    GenericASC* topFixed = addCollection(model(), "top fixed", nullptr, shift);
    GenericASC* topMoving = addCollection(model(), "top moving", nullptr, Eigen::Vector3d::Zero());
    registration = std::make_unique<ASCRegistration>(*topFixed, *topMoving, ctA, nullptr);
    const std::unique_ptr<ASCRegistrationController> controller = panel();
    QVBoxLayout& layout = *controller->layout();
    // The row stands just above Reset, the last entry, so it is counted from the end.
    QWidget* row = layout.itemAt(layout.count() - 2)->widget();
    ASSERT_NE(row, nullptr) << "the row is there, empty";
    EXPECT_TRUE(row->findChildren<QPushButton*>().isEmpty());
}

TEST_F(ASCRegistrationControllerTest, ComputeResetAndModeFollowTheStateTable)
{
    const std::unique_ptr<ASCRegistrationController> controller = panel();
    auto* interpolation = controller->findChild<QGroupBox*>();
    ASSERT_EQ(interpolation->title(), "Interpolate Result");
    QPushButton* compute = button(*controller, "Compute");
    QPushButton* reset = button(*controller, "Reset");
    struct Expected
    {
        bool visible, enabled, resetEnabled;
    };
    // Reads the widgets anew at each call, so every expectation below sees the state after the
    // step before it.
    auto state = [&] { return Expected{interpolation->isVisibleTo(controller.get()), interpolation->isEnabled(), reset->isEnabled()}; };
    auto expect = [&](Expected e, const char* when) {
        const Expected s = state();
        EXPECT_EQ(std::tuple(s.visible, s.enabled, s.resetEnabled), std::tuple(e.visible, e.enabled, e.resetEnabled)) << when;
    };

    // Visibility follows the mode, while the enabled states follow runs and resets. Switching to
    // RawResult hides the group but leaves it enabled, and switching to MoveMoving does not enable
    // Reset until a run has been made in that mode.
    registration->registrationMode.setValue(ASCRegistration::CreateCopy);
    compute->click();
    expect({true, true, false}, "after Compute in CreateCopy");
    registration->registrationMode.setValue(ASCRegistration::RawResult);
    expect({false, true, false}, "RawResult hides the group");
    registration->registrationMode.setValue(ASCRegistration::MoveMoving);
    expect({true, true, false}, "shown again, still enabled");
    compute->click();
    expect({true, true, true}, "after Compute in MoveMoving");
    reset->click();
    expect({true, false, false}, "after Reset");
}

TEST_F(ASCRegistrationControllerTest, TheSliderInterpolatesWithoutBeingMovedByComputeOrReset)
{
    // Without a moving image set, whose warping is not part of this build.
    registerWith(nullptr);
    const std::unique_ptr<ASCRegistrationController> controller = panel();
    auto* slider = controller->findChild<QSlider*>();
    // In this mode the run moves the moving collection itself, so the keypoint shows the
    // interpolated state directly.
    registration->registrationMode.setValue(ASCRegistration::MoveMoving);
    const double initial = movingX();
    button(*controller, "Compute")->click();
    ASSERT_NE(registration->resultDeformation(), nullptr);
    // The slider still stands at 99, so the run shows the whole translation of 10 mm.
    EXPECT_NEAR(movingX(), initial + 10, 1e-9);

    const int updates = display.updateCount();
    slider->setValue(50);
    // The fraction is the value over 99, not over 100: position 50 gives 10 * 50 / 99, about 5.05
    // mm.
    EXPECT_NEAR(movingX(), initial + 10 * 50 / 99.0, 1e-9);
    // One change of the slider asks the display for exactly one update.
    EXPECT_EQ(display.updateCount(), updates + 1);
    slider->setValue(0);
    EXPECT_NEAR(movingX(), initial, 1e-9);

    // With the slider at 30, neither a new run nor Reset may move it. Reset nevertheless puts the
    // collection back to its initial place, so afterwards the slider position no longer describes
    // what is shown.
    slider->setValue(30);
    button(*controller, "Compute")->click();
    EXPECT_EQ(slider->value(), 30);
    button(*controller, "Reset")->click();
    EXPECT_EQ(slider->value(), 30);
    EXPECT_NEAR(movingX(), initial, 1e-9);
}

TEST_F(ASCRegistrationControllerTest, ImageButtonsMapTheirSetsAndAreDisabledOnceTheSetIsDeleted)
{
    const std::unique_ptr<ASCRegistrationController> controller = panel();
    button(*controller, "Pullback CT a")->click();
    EXPECT_TRUE(ctA->matrixToWorld().isIdentity()) << "nothing to map before a run";

    // After the run the fixed side's set moves by the inverse, -10, and the moving side's set by
    // the result itself, +10.
    button(*controller, "Compute")->click();
    button(*controller, "Pullback CT a")->click();
    button(*controller, "Pushforward MR")->click();
    EXPECT_TRUE(ctA->matrixToWorld().isApprox(translation(-10, 0, 0))) << ctA->matrixToWorld();
    EXPECT_TRUE(mr->matrixToWorld().isApprox(translation(10, 0, 0))) << mr->matrixToWorld();

    // The pointer is taken while the set exists; the button outlives its set and merely becomes
    // disabled.
    QPushButton* gone = button(*controller, "Pullback CT b");
    ASSERT_TRUE(gone->isEnabled());
    ASSERT_TRUE(model().remove(ctB));
    EXPECT_FALSE(gone->isEnabled());
    // Qt ignores click() on a disabled button, so nothing reaches the deleted set.
    gone->click();
    EXPECT_TRUE(button(*controller, "Pullback CT a")->isEnabled());
}

TEST_F(ASCRegistrationControllerTest, APoseLinkIsDissolvedWhileThePanelLivesAndRestoredOnlyIfItExisted)
{
    model().linkData<LinkPose>({moving, mr});
    std::unique_ptr<ASCRegistrationController> controller = panel();
    // Building the panel is what dissolves the link; no run is needed.
    EXPECT_FALSE(poseLinked());
    EXPECT_TRUE(model().links().empty());
    // The panel's destructor puts the link back, so the registration and the model must still be
    // alive here.
    controller.reset();
    EXPECT_TRUE(poseLinked());

    // In the second round the panel finds no link, and its destructor must not invent one.
    model().unlinkData<LinkPose>({moving, mr});
    controller = panel();
    controller.reset();
    EXPECT_FALSE(poseLinked()) << "no link where there was none";
}

TEST_F(ASCRegistrationControllerTest, WithoutAMovingImageSetNoPoseLinkIsTouched)
{
    registerWith(nullptr);
    model().linkData<LinkPose>({moving, mr});
    // Builds and destroys a panel in one statement. The registration knows no moving image set
    // here, so the link to "MR" is none of its business.
    panel().reset();
    EXPECT_TRUE(poseLinked());
}

TEST_F(ASCRegistrationControllerTest, NoLinkIsRestoredToAnImageSetThatWasDeleted)
{
    model().linkData<LinkPose>({moving, mr});
    std::unique_ptr<ASCRegistrationController> controller = panel();
    // The registration must outlive its panel; its moving image set need not.
    ASSERT_TRUE(model().remove(mr));
    // The destructor had a link to restore, but one end of it is gone; it has to notice this
    // instead of using the old pointer.
    controller.reset();
    EXPECT_TRUE(model().links().empty());
}
