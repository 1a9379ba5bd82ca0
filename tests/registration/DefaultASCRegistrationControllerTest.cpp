/*
 * Checks what DefaultASCRegistrationController does with the collections a registration newly
 * creates and with its outputs. OtherRegistration stands in for the registration and hands over
 * whatever a test has prepared. The fixture's panel() wires a controller to the window, display
 * and receiver and calls init(), after which the tests inspect the data model, the links and the
 * recorded display calls. Computing runs through onCompute(), and the outputs end in the fixture's
 * received list.
 */
#include "registration/ui/DefaultASCRegistrationController.h"

#include "model/GenericASC.h"
#include "platform/data/LinkPose.h"
#include "platform/image/SharedImageSet.h"
#include "platform/ui/DataWidget.h"
#include "platform/ui/DisplayWidgetMulti.h"
#include "platform/ui/MainWindowBase.h"
#include "registration/ASCRegistrationInterface.h"
#include "tests/plugin/PluginTestData.h"

#include <gtest/gtest.h>

#include <memory>
#include <vector>

using namespace Revududu;
using namespace Revududu::Testing;

namespace
{
/// A registration of another library: it creates collections for either side on demand and
/// hands out an image set and then a collection when it computes.
struct OtherRegistration : ASCRegistrationInterface
{
    void compute() override
    {
        // Starts a fresh list at each run, since takeOutput() has moved the previous one away.
        output = OwningDataList();
        // The image set comes first, so the collection has to be searched for and is not simply
        // the first output.
        output.add(imageSetOf(PixelType::Float, Modality::CT));
        if (producesCollection)
            output.add(std::make_unique<GenericASC>());
        setStatus(Success);
    }
    OwningDataList takeOutput() override { return std::move(output); }
    DataList fixedData() const override { return fixedImages; }
    DataList movingData() const override { return movingImages; }
    AnatomicalStructureCollection* movingASC() const override { return moving; }
    AnatomicalStructureCollection* fixedASC() const override { return fixed; }
    // Moving the pointer out leaves null behind, so a new collection is handed over once and a
    // second call gets nothing.
    std::unique_ptr<AnatomicalStructureCollection> takeNewFixedASC() override { return std::move(newFixed); }
    std::unique_ptr<AnatomicalStructureCollection> takeNewMovingASC() override { return std::move(newMoving); }

    DataList fixedImages;
    DataList movingImages;
    // The current collections are only pointed to; the new ones below are owned here until they
    // are taken.
    AnatomicalStructureCollection* fixed = nullptr;
    AnatomicalStructureCollection* moving = nullptr;
    std::unique_ptr<AnatomicalStructureCollection> newFixed;
    std::unique_ptr<AnatomicalStructureCollection> newMoving;
    bool producesCollection = true;
    OwningDataList output;
};

struct DefaultASCRegistrationControllerTest : testing::Test
{
    DataModel& model() { return window.dataModel(); }
    Data* addImageSet(const char* name) { return model().add(imageSetOf(PixelType::Float, Modality::CT), name); }
    std::unique_ptr<DefaultASCRegistrationController> panel()
    {
        auto controller = std::make_unique<DefaultASCRegistrationController>(registration);
        // Everything the controller works with is set before init(), because the tests expect new
        // collections to be in the model once panel() returns.
        controller->setMainWindow(&window);
        controller->setDisplayWidget(&display);
        // Keeping the outputs in the fixture keeps them alive, so that tests can compare their
        // addresses after a run.
        controller->setOutputReceiver([this](OwningDataList output) { received = std::move(output); });
        controller->init();
        return controller;
    }

    MainWindowBase window;
    DisplayWidgetMulti display;
    GenericASC current;
    OtherRegistration registration;
    OwningDataList received;
};
}    // namespace

TEST_F(DefaultASCRegistrationControllerTest, ANewFixedCollectionJoinsTheSingleFixedImageSetAndIsShownAfterTheMovingData)
{
    Data* ct = addImageSet("CT");
    Data* mr = addImageSet("MR");
    registration.fixedImages = {ct};
    registration.movingImages = {mr};
    registration.fixed = &current;
    registration.newFixed = std::make_unique<GenericASC>();
    // The address is noted before panel(), which leaves newFixed null.
    AnatomicalStructureCollection* created = registration.newFixed.get();
    const auto controller = panel();

    ASSERT_TRUE(model().contains(created)) << "the data model owns it";
    DataGroup* group = model().getParent(created);
    EXPECT_NE(group, &model().topLevelGroup());
    EXPECT_EQ(group, model().getParent(ct));
    ASSERT_EQ(display.visibleDataCalls().size(), 1u);
    // The moving image set comes first although the fixed one was added earlier, and the new
    // collection itself is not in the list.
    EXPECT_EQ(display.visibleDataCalls()[0].elements(), (std::vector<Data*>{mr, ct}));
}

TEST_F(DefaultASCRegistrationControllerTest, WithTwoFixedImageSetsTheNewCollectionStaysAtTheTopLevel)
{
    // With two candidates there is no single image set whose group the collection could join.
    registration.fixedImages = {addImageSet("CT"), addImageSet("PET")};
    registration.fixed = &current;
    registration.newFixed = std::make_unique<GenericASC>();
    AnatomicalStructureCollection* created = registration.newFixed.get();
    const auto controller = panel();
    EXPECT_EQ(model().getParent(created), &model().topLevelGroup());
    EXPECT_TRUE(window.dataWidget().moves().empty());
}

TEST_F(DefaultASCRegistrationControllerTest, ARegistrationHandingOverNothingLeavesTheModelAlone)
{
    // Current collections alone, with both new ones null, must cause neither an addition nor a
    // display call.
    registration.fixed = &current;
    registration.moving = &current;
    const auto controller = panel();
    EXPECT_TRUE(model().topLevelGroup().children().empty());
    EXPECT_TRUE(display.visibleDataCalls().empty());
}

TEST_F(DefaultASCRegistrationControllerTest, ThePoseLinkOfANewMovingCollectionIsDissolvedAndRestoredWithTheCurrentOne)
{
    Data* mr = addImageSet("MR");
    registration.movingImages = {mr};
    registration.moving = &current;
    // Both passes share one model, so each has to clean up after itself. The second shows that no
    // link is made up where none existed.
    for (bool linkedBefore : {true, false})
    {
        SCOPED_TRACE(linkedBefore);
        registration.newMoving = std::make_unique<GenericASC>();
        if (linkedBefore)
            model().linkData<LinkPose>({mr, registration.newMoving.get()});
        auto controller = panel();
        EXPECT_EQ(model().getParent(mr)->children().size(), 2u) << "moved next to the image set";
        EXPECT_TRUE(model().links().empty());
        // Display calls pile up over the passes, so only the latest is compared.
        EXPECT_EQ(display.visibleDataCalls().back().elements(), std::vector<Data*>{mr});
        // Destroying the controller restores the link, and it then joins the image set to the
        // current collection instead of the new one.
        controller.reset();
        EXPECT_EQ(model().hasLink<LinkPose>({mr, &current}), linkedBefore);
        // A link left over would break the check for no links in the next pass, and a collection
        // left over would make three children instead of two.
        model().unlinkData<LinkPose>({mr});
        model().remove(model().getParent(mr)->children()[1]);
    }
}

TEST_F(DefaultASCRegistrationControllerTest, RemembersTheFirstCollectionAmongTheOutputs)
{
    const auto controller = panel();
    EXPECT_EQ(controller->lastOutputCollection(), nullptr);
    controller->onCompute();
    // Fatal on failure, because the next line reads position 1, where compute() puts the
    // collection.
    ASSERT_EQ(received.size(), 2u);
    EXPECT_EQ(controller->lastOutputCollection(), received[1]);

    // A run without a collection must clear the remembered pointer, as the outputs of the earlier
    // run are replaced in the receiver.
    registration.producesCollection = false;
    controller->onCompute();
    EXPECT_EQ(controller->lastOutputCollection(), nullptr);
}
