/*
 * Drives the panel of a 2D/3D registration through its widgets and reads the effects back from the
 * panel, the main window and the registration. The scene builds the registration on synthetic
 * radiographs and puts its panel in a window; calling init() and changing the focus then bring in
 * the CT controller. The controller comes from the global factory registry, which the fixture
 * empties, so a test has to register its factory before it initialises the panel. Clicks on the
 * check box and the run button take the same path as a user's.
 */
#include "projection/ui/ASC2D3DRegistrationController.h"

#include "platform/algo/FactoryRegistry.h"
#include "platform/core/Progress.h"
#include "platform/ct/ui/ControllerFactory.h"
#include "platform/ct/Mesh2D3DRegistrationAlgorithm.h"
#include "platform/ct/ui/Mesh2D3DRegistrationController.h"
#include "platform/ct/XRay2D3DRegistrationAlgorithm.h"
#include "platform/optimization/Optimizer.h"
#include "platform/ui/DefaultControllerDecorator.h"
#include "platform/ui/MainWindowBase.h"
#include "platform/ui/OptimizationDialog.h"
#include "projection/ASC2D3DRegistration.h"
#include "tests/projection/Registration2D3DScene.h"

#include <gtest/gtest.h>

#include <QCheckBox>
#include <QPushButton>
#include <QSpinBox>
#include <QVBoxLayout>

using namespace Revududu;
using namespace Revududu::Testing;

namespace
{
// Goes into both the projection matrices and the frames, which have to agree on the image size.
constexpr int panelFrameSize = 32;

/// A registration of one vertebra ("L1", moved off the frames' pose) beside a structure
/// without mesh ("empty"), focused on `focused`, and its panel in a main window.
struct RegistrationPanelScene
{
    // The focus is set before the registration is built, because its constructor throws
    // std::out_of_range when no structure is focused.
    explicit RegistrationPanelScene(const std::string& focused)
    {
        initialisePluginForRegistration();
        const auto truth = vertebraLikeMesh();
        frames = radiographFrames(*truth, biplaneMatrices(panelFrameSize), panelFrameSize);
        addBodyStructure(input, "L1", movedMesh(*truth, turnAbout(Eigen::Vector3d::Zero(), {2, 0, -2}, {1.5, -1, 1})));
        addBodyStructure(input, "empty", nullptr);
        focus(focused);
        registration = std::make_unique<ASC2D3DRegistration>(*frames, input, nullptr);
        panel = std::make_unique<ASC2D3DRegistrationController>(*registration);
        panel->setMainWindow(&window);
    }

    void focus(const std::string& identifier)
    {
        input.setFocus(input.anatomicalStructureIndex(input.anatomicalStructureByIdentifier(identifier)));
    }

    // Finds the box by its label among the panel's descendants, since the panel is not asked for
    // it directly. Gives null when no box has that text.
    QCheckBox* manualBox() const
    {
        for (QCheckBox* box : panel->findChildren<QCheckBox*>())
            if (box->text() == "Manual optimization")
                return box;
        return nullptr;
    }

    // Members are destroyed in reverse order: the panel first, then the window, the registration,
    // and last the input and frames that the registration refers to. Keep that order when adding
    // one.
    std::unique_ptr<SharedImageSet> frames;
    GenericASC input;
    std::unique_ptr<ASC2D3DRegistration> registration;
    MainWindowBase window;
    std::unique_ptr<ASC2D3DRegistrationController> panel;
};

/// Gives every CT algorithm a panel of another class than the CT library's.
struct ForeignPanelFactory : AlgorithmControllerFactory
{
    ForeignPanelFactory()
        : AlgorithmControllerFactory("foreign")
    {
    }
    AlgorithmController* create(Algorithm* algorithm) const override
    {
        // A Mesh2D3DRegistrationAlgorithm gets the plain default controller; for another algorithm
        // the factory declines with null.
        return dynamic_cast<CT::Mesh2D3DRegistrationAlgorithm*>(algorithm) ? new DefaultAlgorithmController(algorithm)
                                                                             : nullptr;
    }
};

/// Each test starts from an empty factory registry, and the libraries' factories come back after
/// it however it ends, so that what one test registers or clears never reaches another.
class ASC2D3DRegistrationControllerTest : public ::testing::Test
{
protected:
    void SetUp() override { m_libraries = FactoryRegistry::get().take(); }
    // GoogleTest calls this after a fatal assertion too, so a failed test still puts the factories
    // back.
    void TearDown() override { FactoryRegistry::get().restore(std::move(m_libraries)); }

private:
    FactoryRegistry::Factories m_libraries;
};
}    // namespace

TEST_F(ASC2D3DRegistrationControllerTest, ShowsTheCTPanelFoldedAndAManualOptimizationBox)
{
    CT::ControllerFactory::registerWithHost();
    RegistrationPanelScene scene("L1");
    scene.panel->init();

    CT::Mesh2D3DRegistrationController* embedded = scene.panel->embeddedController();
    ASSERT_NE(embedded, nullptr);
    // The embedded controller must work on the registration's own algorithm object, so the
    // addresses are compared.
    EXPECT_EQ(&embedded->registration(), scene.registration->registration2D3D());
    EXPECT_EQ(scene.window.shownAlgorithmController(), embedded);
    const auto* frame = dynamic_cast<const DefaultControllerDecorator*>(embedded->getDecorator());
    ASSERT_NE(frame, nullptr);
    EXPECT_FALSE(frame->isExpanded());
    EXPECT_FALSE(frame->isResizable());

    QCheckBox* box = scene.manualBox();
    ASSERT_NE(box, nullptr);
    EXPECT_FALSE(box->isChecked());
    // Last position in the layout, which puts the box below the embedded panel.
    EXPECT_EQ(scene.panel->layout()->indexOf(box), scene.panel->layout()->count() - 1);
    EXPECT_EQ(scene.panel->optimizationDialog(), nullptr);
}

TEST_F(ASC2D3DRegistrationControllerTest, TheDialogOpensOnceThereIsSomethingToOptimiseAndIsNeverMadeAgain)
{
    CT::ControllerFactory::registerWithHost();
    RegistrationPanelScene scene("empty");
    scene.panel->init();
    EXPECT_EQ(scene.panel->embeddedController(), nullptr);
    EXPECT_EQ(scene.window.shownAlgorithmController(), nullptr);

    QCheckBox* box = scene.manualBox();
    box->click();
    EXPECT_EQ(scene.panel->optimizationDialog(), nullptr) << "no 2D/3D algorithm yet";
    // A click toggles the box, so this one leaves it unchecked and the click after the focus
    // change asks for the dialog anew.
    box->click();

    // L1 has a mesh, so the focus change creates the 2D/3D algorithm, and the panel must embed its
    // controller without a second init().
    scene.focus("L1");
    ASSERT_NE(scene.panel->embeddedController(), nullptr) << "the new 2D/3D algorithm got its panel";
    EXPECT_EQ(scene.window.shownAlgorithmController(), scene.panel->embeddedController());
    box->click();
    OptimizationDialog* dialog = scene.panel->optimizationDialog();
    ASSERT_NE(dialog, nullptr);
    EXPECT_TRUE(dialog->isVisible());
    EXPECT_EQ(dialog->optimizer(), scene.registration->optimizer());
    box->click();
    EXPECT_FALSE(dialog->isVisible());
    box->click();
    EXPECT_TRUE(dialog->isVisible());
    // Unchecking hides the dialog and checking shows the same object again, so its settings
    // survive.
    EXPECT_EQ(scene.panel->optimizationDialog(), dialog);
}

TEST_F(ASC2D3DRegistrationControllerTest, EachRunOptimisesTheCurrentStructureWithTheDialogsSettings)
{
    CT::ControllerFactory::registerWithHost();
    RegistrationPanelScene scene("L1");
    Progress progress;
    scene.registration->setProgress(&progress);
    scene.panel->init();
    scene.manualBox()->click();
    OptimizationDialog& dialog = *scene.panel->optimizationDialog();
    dialog.maxEvaluationsBox()->setValue(40);
    CT::XRay2D3DRegistrationAlgorithm& xray = scene.registration->registration2D3D()->xrayRegistration();
    // Picks a level other than 0, so that a run which reset the index would be noticed at the end.
    xray.currentRegistrationIndex.setValue(1);
    int flagged = 0;
    // The signal comes with the cost evaluations. Adding up the flag of level 1 therefore counts
    // the evaluations made while that level was marked as optimising.
    scene.registration->signalAlgorithmChanged.connect([&] { flagged += xray.nestedRegAlg(1).optimising.value(); });

    // Holding the old optimizer keeps its address in use, so a new one cannot be mistaken for it
    // in the comparison below.
    std::shared_ptr<Optimizer> previous = scene.registration->optimizer();
    double cost = *scene.registration->costFunctionValue();
    for (int run = 0; run < 2; ++run)
    {
        SCOPED_TRACE(run);
        flagged = 0;
        dialog.runButton()->click();
        const std::shared_ptr<Optimizer> used = scene.registration->optimizer();
        EXPECT_NE(used, previous) << "each run brings a new optimizer, which the registration keeps";
        EXPECT_EQ(used->text(), "Optimizing manually");
        EXPECT_TRUE(used->logResults());
        EXPECT_EQ(used->progress(), &progress);
        EXPECT_EQ(used->maxEvaluations(), 40);
        // Without a shape model the dimension is the 7 pose parameters; shape modes would add one
        // each.
        EXPECT_EQ(used->dimension(), 7);
        EXPECT_GT(used->evaluations(), 1);
        // One evaluation may fall outside the flagged stretch: with 40 evaluations at least 39
        // have to be counted.
        EXPECT_GE(flagged, used->evaluations() - 1) << "the levels were flagged while it ran";
        const double after = *scene.registration->costFunctionValue();
        // Equality is allowed, because the second run starts from the first one's result and may
        // find nothing better.
        EXPECT_LE(after, cost);
        cost = after;
        previous = used;
    }
    EXPECT_EQ(xray.nestedRegAlg(1).optimising.value(), 0);
    EXPECT_EQ(xray.currentRegistrationIndex.value(), 1) << "the run leaves the level as it found it";
    EXPECT_EQ(scene.input.focus(), 0);
    // The dialog's run does not go through compute(), which would have left Success or Error here.
    EXPECT_EQ(scene.registration->status(), Algorithm::Unknown);
}

TEST_F(ASC2D3DRegistrationControllerTest, WithoutTheCTLibrarysPanelTheWindowReceivesNone)
{
    struct Case
    {
        const char* what;
        bool foreignFactory;
    };
    for (const Case c : {Case{"no controller", false}, Case{"a controller of another class", true}})
    {
        SCOPED_TRACE(c.what);
        // Drops what the previous case registered, so the cases do not depend on their order.
        FactoryRegistry::get().clear();
        if (c.foreignFactory)
            FactoryRegistry::get().addAlgorithmControllerFactory(std::make_unique<ForeignPanelFactory>());
        RegistrationPanelScene scene("L1");
        scene.panel->init();
        // In the foreign case a controller is created, but it is not a
        // CT::Mesh2D3DRegistrationController, so the panel must not embed it or pass it to the
        // window.
        EXPECT_EQ(scene.panel->embeddedController(), nullptr);
        EXPECT_EQ(scene.window.shownAlgorithmController(), nullptr);
    }
}
