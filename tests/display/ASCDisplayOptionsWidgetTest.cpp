/*
 * Tests the panel a display handler builds for editing a collection's display options. The fixture
 * shows a collection with one keypoint in the slice view and asks the handler for the panel of
 * that view. An edit travels from a child editor into the options parameter, and from there to a
 * restyle of the collection's visualiser and a refresh of the display; a value set directly on the
 * options travels back to the editor. The tests follow both directions by counting restyles and
 * refreshes, and compare the stored style sheets with those of a separate options object.
 */
#include "tests/display/DisplayHostFixture.h"

#include "display/ASCDisplayOptions.h"
#include "platform/ui/DisplayBase.h"
#include "platform/ui/PropertiesWidget.h"

#include <QComboBox>
#include <QGroupBox>
#include <QLabel>
#include <QLineEdit>

#include <gtest/gtest.h>

#include <memory>

using namespace Revududu;
using Revududu::Testing::DisplayHostFixture;

namespace
{
/// Counts the restyles of a shown collection.
class CountingVisualiser : public ASCVisualiser
{
public:
    using ASCVisualiser::ASCVisualiser;
    void updateAll() override
    {
        ++restyles;
        ASCVisualiser::updateAll();
    }
    int restyles = 0;
};

class DisplayOptionsWidgetTest : public DisplayHostFixture
{
protected:
    DisplayOptionsWidgetTest()
    {
        collection->keypoints()["origin"] = Eigen::Vector3d::Zero();
        // The collection must be shown before the panel is requested, because the handler returns
        // null for a view the collection is not shown in.
        handler.show(collection.get(), slice);
        widget.reset(handler.createDisplayOptionsWidget(collection.get(), display, slice));
    }

    ASCDisplayOptions& options() { return collection->components().getOrCreate<ASCDisplayOptions>(); }
    CountingVisualiser& visualiser() { return dynamic_cast<CountingVisualiser&>(*handler.visualiser(collection.get())); }
    PropertiesWidget& editor()
    {
        auto* found = widget->findChild<PropertiesWidget*>();
        EXPECT_NE(found, nullptr);
        return *found;
    }
    QLineEdit& alphaEditor() { return *qobject_cast<QLineEdit*>(editor().editor("meshAlpha")); }
    void typeAlpha(const QString& text)
    {
        alphaEditor().setText(text);
        // Setting the text from code does not emit editingFinished, so the signal is raised by
        // hand to stand for Enter or a loss of focus.
        emit alphaEditor().editingFinished();
    }
    /// The style sheets as the display options store them.
    Properties storedSheets()
    {
        Properties all;
        options().configuration(&all);
        Properties sheets;
        // Only the sheets are copied, one entry per sheet under the same name, so a comparison of
        // two results ignores the other parameters.
        for (const Properties* sheet : all.subPropertiesAll("StyleSheets"))
            *sheets.addSubProperties("StyleSheets") = *sheet;
        return sheets;
    }

    // Declared first and so destroyed last of these members: the widget, the display and the
    // handler go before the collection they work on.
    std::unique_ptr<GenericASC> collection = std::make_unique<GenericASC>();
    ASCDataDisplayHandler<GenericASC, CountingVisualiser> handler;
    GUI::DisplayBase display;
    std::unique_ptr<QWidget> widget;
};

TEST_F(DisplayOptionsWidgetTest, ThereIsNoPanelForAViewTheCollectionIsNotShownIn)
{
    ASSERT_NE(widget, nullptr);
    EXPECT_EQ(handler.createDisplayOptionsWidget(collection.get(), display, volume), nullptr);
    GenericASC unseen;
    EXPECT_EQ(handler.createDisplayOptionsWidget(&unseen, display, slice), nullptr);
    handler.hide(collection.get(), slice);
    EXPECT_EQ(handler.createDisplayOptionsWidget(collection.get(), display, slice), nullptr);
}

TEST_F(DisplayOptionsWidgetTest, AnEditReachesTheDisplayOptionsAtOnceAndRestylesOnce)
{
    // Showing the collection may already have restyled it, so the test measures the increase from
    // here.
    const int restyles = visualiser().restyles;
    auto* renderMode = qobject_cast<QComboBox*>(editor().editor("meshRenderMode"));
    ASSERT_NE(renderMode, nullptr);
    renderMode->setCurrentIndex(2);
    EXPECT_EQ(options().meshRenderMode.value(), GlMesh::RenderMode3d::Wireframe);
    EXPECT_EQ(visualiser().restyles, restyles + 1);
    EXPECT_EQ(display.refreshCount(), 1);
}

TEST_F(DisplayOptionsWidgetTest, ThePanelShowsTheValueReadBackAndRedrawsTheDisplay)
{
    typeAlpha("0.50");
    EXPECT_EQ(options().meshAlpha.value(), 0.5);
    // The editor's text is rewritten from the stored number: "0.50" is read as 0.5 and comes back
    // as "0.5".
    EXPECT_EQ(alphaEditor().text(), "0.5");
    EXPECT_EQ(display.refreshCount(), 1);

    typeAlpha("opaque");
    EXPECT_EQ(options().meshAlpha.value(), 0.5) << "an unreadable text changes nothing";
    EXPECT_EQ(alphaEditor().text(), "0.5");
    // The rejected text still causes a refresh, because the editor has to be set back to the
    // stored value.
    EXPECT_EQ(display.refreshCount(), 2);

    // A change from elsewhere reaches the panel as well.
    options().meshAlpha.setValue(0.25);
    EXPECT_EQ(alphaEditor().text(), "0.25");
    EXPECT_EQ(display.refreshCount(), 3);
}

TEST_F(DisplayOptionsWidgetTest, TheStyleSheetsAreShownNowhereAndNeverChanged)
{
    const Properties before = storedSheets();
    // Stops here if there are no sheets, since comparing two empty lists later would prove
    // nothing.
    ASSERT_EQ(before.subPropertiesAll("StyleSheets").size(), 5u);
    for (const QGroupBox* group : widget->findChildren<QGroupBox*>())
        ADD_FAILURE() << "a group is shown: " << group->title().toStdString();
    for (const QLabel* label : widget->findChildren<QLabel*>())
    {
        EXPECT_FALSE(label->text().contains("Style")) << label->text().toStdString();
        EXPECT_NE(label->text(), "Default Values");
    }
    EXPECT_EQ(editor().editor("StyleSheets"), nullptr);

    typeAlpha("0.75");
    qobject_cast<QComboBox*>(editor().editor("showImages"))->setCurrentIndex(2);
    options().showPlanes.setValue(true);
    ASSERT_EQ(options().meshAlpha.value(), 0.75);
    // The coupled rules follow the parameters; the rest of the sheets is as it was.
    Properties expected;
    {
        // The expected sheets come from fresh options given the same three values, so the test
        // need not spell out the coupled rules.
        ASCDisplayOptions reference;
        reference.meshAlpha.setValue(0.75);
        reference.showImages.setValue(ASCDisplayOptions::ImageDisplayMode::All);
        reference.showPlanes.setValue(true);
        Properties all;
        reference.configuration(&all);
        for (const Properties* sheet : all.subPropertiesAll("StyleSheets"))
            *expected.addSubProperties("StyleSheets") = *sheet;
    }
    EXPECT_EQ(storedSheets(), expected);
    EXPECT_EQ(editor().editor("StyleSheets"), nullptr);
    EXPECT_TRUE(widget->findChildren<QGroupBox*>().isEmpty());
}

TEST_F(DisplayOptionsWidgetTest, APanelThatOutlivesItsCollectionDoesNothing)
{
    // The line edit belongs to the widget, so this reference stays valid after the collection is
    // gone.
    QLineEdit& alpha = alphaEditor();
    collection.reset();
    alpha.setText("0.5");
    emit alpha.editingFinished();
    EXPECT_EQ(display.refreshCount(), 0);
}
}    // namespace
