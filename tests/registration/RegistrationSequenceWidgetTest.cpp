/*
 * Drives the editor of a registration sequence as a user would, through its buttons, selection,
 * panels and input fields, and compares what it shows with the sequence the registration holds.
 * Edits go from the widgets into the registration, and a sequence replaced from outside comes back
 * as rebuilt panels. Part of this work waits for the event loop, so tests call settle before they
 * look at panels or at the effect of a close. The fixture files the plugin's methods first, then
 * builds the registration, and creates the editor only when a test first asks for it.
 */
#include "registration/ui/RegistrationSequenceWidget.h"

#include "platform/ui/ExpandableGroupBox.h"
#include "platform/ui/PropertiesWidget.h"
#include "platform/ui/QtHelpers.h"
#include "plugin/RivizedPlugin.h"
#include "registration/ASCRegistration.h"
#include "registration/ICP.h"
#include "registration/ui/ListChoicesToSetsWidget.h"
#include "registration/ModifyBehavior.h"
#include "registration/ui/PropertiesWidgetHolder.h"
#include "registration/ui/RegistrationSequenceItemDelegate.h"
#include "registration/ui/RegistrationSequenceModel.h"
#include "tests/plugin/PluginTestData.h"

#include <QAction>
#include <QApplication>
#include <QCheckBox>
#include <QComboBox>
#include <QGroupBox>
#include <QLineEdit>
#include <QListView>
#include <QPushButton>

#include <gtest/gtest.h>

#include <memory>
#include <string>
#include <vector>

using namespace Revududu;
using namespace Revududu::detail;
using namespace Revududu::Testing;

namespace
{
using Strings = std::vector<std::string>;

/// A structure described by a text of its own.
struct DescribedStructure : GenericAnatomicalStructure
{
    // In the initialiser, description inside std::move is the parameter, which hides the member of
    // the same name.
    DescribedStructure(const std::string& identifier, std::string description)
        : GenericAnatomicalStructure(identifier)
        , description(std::move(description))
    {
    }
    std::string describe() const override { return description; }
    std::string description;
};

struct RegistrationSequenceWidgetTest : testing::Test
{
    RegistrationSequenceWidgetTest() { d.second->setName("moving"); }

    /// The editor of the registration, shown, after the event loop ran.
    RegistrationSequenceWidget& editor()
    {
        // Built on the first call and not in the constructor, so a test can replace the sequence
        // beforehand. Later calls return the same editor without running the event loop again.
        if (!m_editor)
        {
            m_editor = std::make_unique<RegistrationSequenceWidget>(registration, nullptr);
            m_editor->resize(400, 900);
            m_editor->show();
            settle();
        }
        return *m_editor;
    }
    static void settle()
    {
        // Work done in one pass can queue more for the next, so a single pass might stop halfway
        // through a chain of deferred steps.
        for (int pass = 0; pass < 3; ++pass)
            QApplication::processEvents();
    }

    // Null if the row has no widget or one of another type. Look the panel up again after a change
    // of the sequence, as panels may have been rebuilt.
    ExpandableGroupBox* panel(int row) { return qobject_cast<ExpandableGroupBox*>(editor().listView().indexWidget(editor().model().index(row))); }
    std::vector<QString> titles()
    {
        std::vector<QString> shown;
        // A row without a panel appears as "(none)" in the comparison instead of crashing the
        // test.
        for (int row = 0; row < editor().model().rowCount(); ++row)
            shown.push_back(panel(row) ? panel(row)->title() : QString("(none)"));
        return shown;
    }
    std::vector<int> selectedRows()
    {
        std::vector<int> rows;
        for (const QModelIndex& index : editor().listView().selectionModel()->selectedIndexes())
            rows.push_back(index.row());
        return rows;
    }
    // Read from the registration and not from the editor's model, so it shows what an edit really
    // changed.
    Strings sequence() const
    {
        Strings identifiers;
        for (const auto& method : registration.registrationSequence())
            identifiers.push_back(method->identifier());
        return identifiers;
    }
    void choose(const QString& identifier) { editor().methodChooser().setCurrentText(identifier); }
    void click(const QString& text)
    {
        // Returns at the first button with this label. Without a match a failure is recorded, so a
        // misspelt label cannot pass for a click without effect.
        for (QPushButton* button : editor().findChildren<QPushButton*>())
            if (button->text() == text)
                return button->click();
        ADD_FAILURE() << "no button " << text.toStdString();
    }
    void close(int row)
    {
        // The first action of a panel is its close button. It only schedules the removal, which is
        // why the event loop has to run before the sequence is checked.
        panel(row)->actions().first()->trigger();
        settle();
    }
    void select(int row) { editor().listView().selectionModel()->select(editor().model().index(row), QItemSelectionModel::ClearAndSelect); }

    // Member order matters here: init runs as the initialiser of a member because the constructor
    // body would come only after the registration is built.
    RivizedPlugin::RivizedPlugin plugin;
    // The methods are filed before the registration copies the factory.
    const int initialised = plugin.init();
    PluginTestData d;
    ASCRegistration registration{*d.first, *d.second, nullptr, nullptr};

private:
    // Declared last, so the editor is destroyed before the registration it shows.
    std::unique_ptr<RegistrationSequenceWidget> m_editor;
};
}    // namespace

TEST_F(RegistrationSequenceWidgetTest, ChooserListsTheFactoryIdentifiersInOrder)
{
    const QComboBox& chooser = editor().methodChooser();
    std::vector<QString> items;
    for (int i = 0; i < chooser.count(); ++i)
        items.push_back(chooser.itemText(i));
    EXPECT_EQ(items, (std::vector<QString>{"AlignStructuresByTranslation", "ExtractPointClouds", "ICP", "ModifyBehavior",
                                          "PerRivizedAutomatic", "PerRivizedDeformableMesh",
                                          "PerRivizedPointsAndPlanes", "PerRivizedRigidImages", "PointCloudICP"}));
    // The first method is preselected, so there is something to insert before the user has chosen.
    EXPECT_EQ(chooser.currentIndex(), 0);

    auto* group = editor().findChild<QGroupBox*>();
    ASSERT_NE(group, nullptr);
    EXPECT_EQ(group->title(), "Registration sequence");
    EXPECT_EQ(group->styleSheet(), "QGroupBox { border: 1px solid gray; border-radius: 3px; margin-top: 1.0em; "
                                   "padding: 0px } QGroupBox::title { subcontrol-origin: margin; left: 1px; padding: 0 "
                                   "0px; }");
}

TEST_F(RegistrationSequenceWidgetTest, AFreshRegistrationShowsTwoCollapsedPanelsAndSelectsTheSecond)
{
    // Not made through editor(), which runs the event loop and would hide the state before the
    // first pass. The panels further down belong to the fixture's own editor, a second one on the
    // same registration.
    RegistrationSequenceWidget fresh(registration, nullptr);
    EXPECT_TRUE(fresh.listView().selectionModel()->selectedIndexes().isEmpty()) << "selected on the next pass";
    QApplication::processEvents();
    ASSERT_EQ(fresh.listView().selectionModel()->selectedIndexes().size(), 1);
    EXPECT_EQ(fresh.listView().selectionModel()->selectedIndexes().first().row(), 1);

    EXPECT_EQ(titles(), (std::vector<QString>{"Align Structures by Translation", "Per-Rivized Automatic"}));
    EXPECT_FALSE(panel(0)->isExpanded());
    EXPECT_FALSE(panel(1)->isExpanded());
    // The button of the selected row's panel is coloured, that of the other one is white.
    EXPECT_EQ(panel(1)->styleSheet(), "*[ExpandableGroupBoxButton=\"true\"]{ color: #00a1d4; }");
    EXPECT_EQ(panel(0)->styleSheet(), "*[ExpandableGroupBoxButton=\"true\"] { color: white; }");
    // The model supplies no display text; the title comes from the panel alone.
    EXPECT_FALSE(editor().model().data(editor().model().index(0), Qt::DisplayRole).isValid());
}

TEST_F(RegistrationSequenceWidgetTest, InsertAfterSelectsTheNewRowInsertBeforeKeepsTheSelectedMethod)
{
    // ICP stands at both ends, so the operations have to go by row and not by identifier.
    registration.replaceRegistrationSequence(Strings{"ICP", "ExtractPointClouds", "PointCloudICP", "ICP"}, false);
    editor();
    select(2);
    choose("ModifyBehavior");
    click("Insert after");
    EXPECT_EQ(sequence(), (Strings{"ICP", "ExtractPointClouds", "PointCloudICP", "ModifyBehavior", "ICP"}));
    // Inserting behind row 2 puts the new method at row 3 and moves the selection there.
    EXPECT_EQ(selectedRows(), std::vector<int>{3});
    EXPECT_EQ(titles()[3], "Modify behavior (per structure)");

    // The insertion moved the selection to row 3, so PointCloudICP at row 2 has to be selected
    // again.
    select(2);
    choose("AlignStructuresByTranslation");
    click("Insert before");
    EXPECT_EQ(sequence(),
              (Strings{"ICP", "ExtractPointClouds", "AlignStructuresByTranslation", "PointCloudICP", "ModifyBehavior", "ICP"}));
    EXPECT_EQ(selectedRows(), std::vector<int>{3}) << "PointCloudICP stays selected, one row lower";
    settle();
    EXPECT_EQ(titles(), (std::vector<QString>{"ICP", "ExtractPointClouds", "Align Structures by Translation",
                                              "PointCloudICP", "Modify behavior (per structure)", "ICP"}));
}

TEST_F(RegistrationSequenceWidgetTest, WithoutSelectionInsertOnlyIntoAnEmptySequence)
{
    editor().listView().selectionModel()->clearSelection();
    // With methods in the sequence but no row selected, there is no place to insert at, so both
    // buttons must leave it unchanged.
    click("Insert after");
    click("Insert before");
    EXPECT_EQ(sequence(), (Strings{"AlignStructuresByTranslation", "PerRivizedAutomatic"}));

    // Two rows are present, so -1 and 3 are out of range for inserting as well as removing. Row 2,
    // just behind the last, is not tried.
    for (int outside : {-1, 3})
    {
        EXPECT_FALSE(editor().model().insertRow("ICP", outside)) << outside;
        EXPECT_FALSE(editor().model().removeRow(outside)) << outside;
    }
    EXPECT_EQ(sequence(), (Strings{"AlignStructuresByTranslation", "PerRivizedAutomatic"}));

    registration.replaceRegistrationSequence(Strings{}, true);
    settle();
    EXPECT_TRUE(selectedRows().empty());
    // In an empty sequence both buttons do the same: the method becomes row 0 and is selected.
    for (const QString& button : {QString("Insert after"), QString("Insert before")})
    {
        choose("ICP");
        click(button);
        EXPECT_EQ(selectedRows(), std::vector<int>{0}) << button.toStdString();
        // Emptied again so that the second button also starts from an empty sequence.
        registration.replaceRegistrationSequence(Strings{}, true);
        settle();
    }
}

TEST_F(RegistrationSequenceWidgetTest, ClosingAPanelRemovesItsMethodOnTheNextPass)
{
    registration.replaceRegistrationSequence(Strings{"ICP", "ExtractPointClouds", "PointCloudICP", "ICP"}, false);
    editor();
    select(0);
    close(3);
    EXPECT_EQ(sequence(), (Strings{"ICP", "ExtractPointClouds", "PointCloudICP"}));
    EXPECT_EQ(selectedRows(), std::vector<int>{0}) << "closing an unselected panel keeps the selection";

    // Now the selected row itself is closed. Of the two rows left the last one, row 1, becomes
    // selected.
    close(0);
    EXPECT_EQ(sequence(), (Strings{"ExtractPointClouds", "PointCloudICP"}));
    EXPECT_EQ(selectedRows(), std::vector<int>{1}) << "the last row";
    EXPECT_EQ(titles(), (std::vector<QString>{"ExtractPointClouds", "PointCloudICP"}));
    // Row 5 is past the two rows left, so its index is invalid and the delegate must answer with
    // an empty size instead of looking for a panel.
    EXPECT_EQ(editor().delegate().sizeHint({}, editor().model().index(5)), QSize(0, 0));
}

// Each Close removes the method of its own row, however many rows were closed before it: the
// panels below a closed one move up with their rows.
TEST_F(RegistrationSequenceWidgetTest, ClosingOneRowAfterAnotherRemovesTheMethodsOfTheRowsClosed)
{
    struct Case
    {
        const char* what;
        std::vector<int> closedRows;
        Strings left;
    };
    // After row 0 is closed, ExtractPointClouds is row 0 and PointCloudICP row 1. Closing 0 again
    // leaves PointCloudICP; closing 1 leaves ExtractPointClouds. A panel that held on to its old
    // row number, 2 for PointCloudICP, would miss its method.
    const Case cases[] = {
        {"the first row twice", {0, 0}, {"PointCloudICP"}},
        {"the first row, then the last", {0, 1}, {"ExtractPointClouds"}},
    };
    for (const Case& c : cases)
    {
        SCOPED_TRACE(c.what);
        // Both cases share the fixture's editor, so the full sequence is restored before each.
        registration.replaceRegistrationSequence(Strings{"ICP", "ExtractPointClouds", "PointCloudICP"}, true);
        editor();
        settle();
        for (int row : c.closedRows)
            close(row);
        EXPECT_EQ(sequence(), c.left);
        // Comparing a title with an identifier works because the two methods that can be left have
        // the same text for both.
        EXPECT_EQ(titles(), std::vector<QString>{QString::fromStdString(c.left.front())});
    }
}

TEST_F(RegistrationSequenceWidgetTest, ANewSequenceRebuildsThePanels)
{
    editor();
    // Setting the parameter is enough: the registration replaces its sequence, and the editor
    // follows once the event loop has run. The second row is selected again, as for a fresh
    // registration.
    registration.registrationMethod.setValue(ASCRegistration::PointsAndPlanes);
    settle();
    EXPECT_EQ(titles(), (std::vector<QString>{"Align Structures by Translation", "Per-Rivized Points and Planes"}));
    EXPECT_EQ(selectedRows(), std::vector<int>{1});
}

TEST_F(RegistrationSequenceWidgetTest, AnEditIsWrittenIntoTheMethodAtOnce)
{
    registration.replaceRegistrationSequence(Strings{"AlignStructuresByTranslation", "ICP"}, false);
    editor();
    auto* holder = qobject_cast<PropertiesWidgetHolder*>(panel(1)->widget());
    ASSERT_NE(holder, nullptr);
    auto* iterations = qobject_cast<QLineEdit*>(holder->propertiesWidget()->editor("maxIterations"));
    ASSERT_NE(iterations, nullptr);
    EXPECT_EQ(iterations->text(), "500");
    iterations->setText("17");
    // setText does not emit editingFinished, so the signal a user would cause by leaving the field
    // is sent by hand.
    emit iterations->editingFinished();
    // Looks at the method inside the registration's sequence, so an edit made to a copy would not
    // be seen.
    const auto* icp = dynamic_cast<const ASCRegistrationMethods::ICP*>(registration.registrationSequence()[1].get());
    ASSERT_NE(icp, nullptr);
    EXPECT_EQ(icp->maxIterations.value(), 17);
}

TEST_F(RegistrationSequenceWidgetTest, ExpandingAPanelSelectsItsRow)
{
    editor();
    // The counter is shared and already includes the icons of the first two panels, so only the
    // difference counts. Three new panels must add exactly three.
    const int icons = QtHelpers::generatedIconCount();
    registration.replaceRegistrationSequence(Strings{"ICP", "ICP", "ICP"}, true);
    settle();
    EXPECT_EQ(QtHelpers::generatedIconCount() - icons, 3) << "one close icon per panel";
    select(2);
    // Row 2 is selected at this point, so the move to row 0 can come only from the expanding.
    panel(0)->setExpanded(true);
    EXPECT_EQ(selectedRows(), std::vector<int>{0});
    // isVisibleTo asks only about the way up to the panel, so it does not matter whether the
    // windows above are shown.
    EXPECT_TRUE(panel(0)->widget()->isVisibleTo(panel(0)));
}

TEST_F(RegistrationSequenceWidgetTest, BehaviourFlagsAreEditedAsSetsOfTheMovingStructures)
{
    GenericASC moving;
    moving.addAnatomicalStructure("L1", std::make_unique<DescribedStructure>("L1", "first lumbar"));
    // A second structure with the same identifier. The sets hold identifiers, so L1 gets a single
    // row, described by the first of the two.
    moving.addAnatomicalStructure("L1", std::make_unique<DescribedStructure>("L1", "another first lumbar"));
    moving.addAnatomicalStructure("L2", std::make_unique<DescribedStructure>("L2", "second lumbar"));
    // Needs its own registration, because the rows come from the moving collection it is built on.
    // The collection is declared earlier and so outlives it.
    ASCRegistration flags(*d.first, moving, nullptr, nullptr);
    flags.replaceRegistrationSequence(Strings{"ICP", "ModifyBehavior"}, false);
    RegistrationSequenceWidget editor(flags, nullptr);
    editor.show();
    settle();

    auto* panel = qobject_cast<ExpandableGroupBox*>(editor.listView().indexWidget(editor.model().index(1)));
    ASSERT_NE(panel, nullptr);
    const QList<ListChoicesToSetsWidget*> sets = panel->findChildren<ListChoicesToSetsWidget*>();
    ASSERT_EQ(sets.size(), 2);
    for (ListChoicesToSetsWidget* set : sets)
    {
        ASSERT_EQ(set->rows().size(), 2u);
        EXPECT_EQ(set->rows()[0].element, "L1");
        EXPECT_EQ(set->rows()[0].description, "first lumbar");
        EXPECT_EQ(set->rows()[1].element, "L2");
        EXPECT_EQ(set->rows()[1].description, "second lumbar");
    }
    EXPECT_TRUE(editor.listView().indexWidget(editor.model().index(0))->findChildren<ListChoicesToSetsWidget*>().isEmpty());

    // Shown as the method holds them: every structure contributes, none is frozen.
    ListChoicesToSetsWidget* contribute = sets[0];
    ListChoicesToSetsWidget* frozen = sets[1];
    // Makes sure that the first set found is the one for contributing, since the two are told
    // apart only by their position.
    ASSERT_EQ(contribute->parentWidget()->property("title").toString(), "Contribute");
    EXPECT_TRUE(contribute->rows()[1].checkbox->isChecked());
    EXPECT_FALSE(frozen->rows()[1].checkbox->isChecked());

    // One click writes both lists: the ticked L2 goes into selected and the unticked L1 into
    // notSelected, while the default stays false.
    frozen->rows()[1].checkbox->click();
    const auto& behaviour = dynamic_cast<const ASCRegistrationMethods::ModifyBehavior&>(*flags.registrationSequence()[1]);
    EXPECT_EQ(behaviour.frozen.value().selected.value(), Strings{"L2"});
    EXPECT_EQ(behaviour.frozen.value().notSelected.value(), Strings{"L1"});
    EXPECT_FALSE(behaviour.frozen.value().defaultValue.value());
    // The list is empty although the boxes are ticked: the ticks come from the default value,
    // true, and showing them must not write them into the method.
    EXPECT_EQ(behaviour.contribute.value().selected.value(), Strings{}) << "untouched";
    EXPECT_TRUE(behaviour.contribute.value().defaultValue.value());
}

TEST_F(RegistrationSequenceWidgetTest, DeferredStepsDoNothingOnceTheEditorIsGone)
{
    // Held by the test itself so that it can be destroyed while steps are still pending.
    auto closing = std::make_unique<RegistrationSequenceWidget>(registration, nullptr);
    closing->show();
    settle();
    // Queues a removal, and the signal after it makes the editor react to a change. Neither is
    // followed by a pass of the event loop before the editor is destroyed.
    qobject_cast<ExpandableGroupBox*>(closing->listView().indexWidget(closing->model().index(0)))->actions().first()->trigger();
    registration.registrationSequenceChanged.emitSignal();
    closing.reset();
    // Runs what was queued with the editor gone; a step that still reached for it would use a
    // destroyed object.
    settle();
    EXPECT_EQ(sequence(), (Strings{"AlignStructuresByTranslation", "PerRivizedAutomatic"})) << "the removal went with it";
    // Emitted once more to show that the connection ended with the editor too, not just the steps
    // already queued.
    registration.registrationSequenceChanged.emitSignal();
}
