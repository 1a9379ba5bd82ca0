/*
 * Drives the collection editor through simulated mouse and keyboard input and checks that the
 * table selection, the collection's focus, the focus box and the data tables stay in step. Input
 * goes to the widgets, and results are read both from the collection and from what the editor
 * shows. Changes made directly on the collection, such as setting the focus or clearing it, must
 * reach the widgets as well. Structures are added before the editor is opened, because the opening
 * state of its boxes depends on them.
 */
#include "editor/ui/KeyValueStoreTableModel.h"
#include "platform/ui/ExpandableGroupBox.h"
#include "platform/ui/PropertiesWidget.h"
#include "platform/ui/TransformationMatrixWidget.h"
#include "tests/editor/ContextMenuTestSupport.h"
#include "tests/editor/EditorTestFixture.h"

#include <QDoubleSpinBox>
#include <QGroupBox>
#include <QLineEdit>
#include <QTabWidget>
#include <QTest>

#include <Eigen/Geometry>

using namespace Revududu;
using namespace Revududu::internal;
using namespace Revududu::Testing;

namespace
{
// Selection and focus are separate states in these tests: a click sets both, but deselecting a row
// leaves the focus where it was. The helpers therefore act on table rows, while the focus is read
// from the collection or the box title.
class ASCAlgorithmControllerTest : public EditorTest
{
protected:
    // The click goes to the viewport, the child widget in which an item view receives its mouse
    // events. Control as modifier toggles a row instead of replacing the selection.
    void clickRow(int row, Qt::KeyboardModifiers modifiers = {})
    {
        QTest::mouseClick(table().viewport(), Qt::LeftButton, modifiers, rowPoint(table(), row));
    }

    // Listed in index order, so a comparison checks the order of the remaining structures as well
    // as which ones are left.
    std::vector<std::string> identifiers() const
    {
        std::vector<std::string> result;
        for (int i = 0; i < collection.numAnatomicalStructures(); ++i)
            result.push_back(collection.anatomicalStructure(i)->identifier());
        return result;
    }

    /// Chooses "Remove" in the structure menu opened on that row.
    void removeAt(int row)
    {
        QMenu* menu = openContextMenu(table(), rowPoint(table(), row));
        // A failed assertion leaves only this helper; the calling test carries on.
        ASSERT_NE(menu, nullptr);
        choose(*menu, {"Remove"});
    }

    // An empty result means that the box is hidden. isHidden() looks at the box's own state, so a
    // hidden parent alone would not make the title empty.
    QString focusTitle() const { return editor->focusBox()->isHidden() ? QString() : editor->focusBox()->title(); }

    /// Types a value into one element of a matrix editor and confirms it, as a user does.
    static void editElement(TransformationMatrixWidget& widget, int row, int column, const QString& value)
    {
        QDoubleSpinBox* box = widget.element(row, column);
        box->setFocus();
        // Without selecting the old text first, the typed digits would be inserted into it rather
        // than replace it.
        box->selectAll();
        QTest::keyClicks(box, value);
        QTest::keyClick(box, Qt::Key_Return);
    }
};

TEST_F(ASCAlgorithmControllerTest, AnEmptyCollectionShowsOnlyItsGlobalData)
{
    // With no structures the global data starts unfolded and the structures folded; with
    // structures it is the other way round.
    open();
    EXPECT_TRUE(decorator.isResizable());
    EXPECT_TRUE(editor->globalBox()->isChecked());
    EXPECT_EQ(editor->globalBox()->title(), "Global data");
    EXPECT_FALSE(editor->structuresBox()->isChecked());
    EXPECT_FALSE(table().isVisible()) << "the folded box hides its table";
    EXPECT_TRUE(editor->focusBox()->isHidden());
    EXPECT_EQ(table().model()->rowCount(), 0);
    // There is no row under the point, so no menu may open.
    EXPECT_EQ(openContextMenu(table(), QPoint(5, 5)), nullptr);

    QStringList tabs;
    for (int i = 0; i < editor->globalTabs()->count(); ++i)
        tabs << editor->globalTabs()->tabText(i);
    // The order matters to the matrix test, which picks "Orientation" by its index 7.
    EXPECT_EQ(tabs, (QStringList{"Meshes", "Point clouds", "Keypoints", "Splines", "Images", "Planes", "Graphs",
                                 "Orientation"}));
}

TEST_F(ASCAlgorithmControllerTest, ClickingARowFocusesItsStructure)
{
    // Creates L1 to L5 with a growing number of meshes: the second structure has two and the fifth
    // has five. The row count of the mesh table thus tells which structure is shown.
    addStructures(5);
    open();
    EXPECT_FALSE(editor->globalBox()->isChecked());
    EXPECT_TRUE(editor->structuresBox()->isChecked());
    EXPECT_TRUE(editor->focusBox()->isHidden());

    // Only an increase is required, not an exact number of redraws.
    const int redraws = display.updateCount();
    clickRow(1);
    EXPECT_EQ(collection.focus(), 1);
    EXPECT_GT(display.updateCount(), redraws);
    // The title counts from one, so focus index 1 reads "2 of 5".
    EXPECT_EQ(focusTitle(), "Focus structure: 2 of 5, Name: L2");
    auto* meshes = qobject_cast<QTableView*>(editor->focusTabs()->widget(0));
    ASSERT_NE(meshes, nullptr);
    EXPECT_EQ(meshes->model()->rowCount(), 2) << "L2's two meshes";
    EXPECT_EQ(meshes->model()->index(1, 0).data().toString(), "Mesh1");

    // Extending the selection focuses the first newly selected row; deselecting changes nothing.
    table().setFocus();
    // Rows 1 and 2 are now selected. Row 2 is the new one and takes the focus.
    QTest::keyClick(&table(), Qt::Key_Down, Qt::ShiftModifier);
    EXPECT_EQ(collection.focus(), 2);
    EXPECT_EQ(table().selectionModel()->selectedRows(0).size(), 2);
    // Toggles the current row, index 2, out of the selection. Only row 1 stays selected, yet the
    // focus remains at 2.
    QTest::keyClick(&table(), Qt::Key_Space, Qt::ControlModifier);
    EXPECT_EQ(table().selectionModel()->selectedRows(0).size(), 1) << "row 3 deselected";
    EXPECT_EQ(collection.focus(), 2);
    EXPECT_EQ(focusTitle(), "Focus structure: 3 of 5, Name: L3");

    // A focus set elsewhere selects its row.
    QTest::keyClick(&table(), Qt::Key_Down);
    // The key press before this left another row selected, so the check for a single selected row
    // shows that the old selection is replaced and not extended.
    collection.setFocus(4);
    EXPECT_EQ(table().selectionModel()->selectedRows(0).size(), 1);
    EXPECT_EQ(table().selectionModel()->selectedRows(0).front().row(), 4);
    // The view fetched at the start now lists the five meshes of L5, so the same table follows the
    // focus.
    EXPECT_EQ(meshes->model()->rowCount(), 5);
}

TEST_F(ASCAlgorithmControllerTest, RemovingStructuresKeepsTheFocusInsideTheCollection)
{
    addStructures(5);
    open();
    // Focus 4 is the last index of five. After the removal it would point past the end, so it has
    // to drop to 3.
    clickRow(4);
    removeAt(4);
    EXPECT_EQ(identifiers(), (std::vector<std::string>{"L1", "L2", "L3", "L4"}));
    EXPECT_EQ(collection.focus(), 3) << "the new last structure";
    EXPECT_EQ(focusTitle(), "Focus structure: 4 of 4, Name: L4");

    // "Remove" takes the selected rows, not the clicked one. Above the focus, the index stays
    // and the structure now there takes it.
    clickRow(0);
    // Rows 0 and 2 are selected and the focus is 2. The key press below deselects row 2 again,
    // leaving row 0 selected while the focus stays at 2.
    clickRow(2, Qt::ControlModifier);
    table().setFocus();
    QTest::keyClick(&table(), Qt::Key_Space, Qt::ControlModifier);
    ASSERT_EQ(table().selectionModel()->selectedRows(0).size(), 1);
    ASSERT_EQ(collection.focus(), 2);
    // The menu opens on row 1, but L1 in row 0 is removed. L4 slides from index 3 to 2 and so
    // becomes the focused structure.
    removeAt(1);
    EXPECT_EQ(identifiers(), (std::vector<std::string>{"L2", "L3", "L4"}));
    EXPECT_EQ(collection.focus(), 2);
    EXPECT_EQ(focusTitle(), "Focus structure: 3 of 3, Name: L4");
    // The index did not change but the structure did, so the tables must be moved to the new
    // structure's store.
    EXPECT_EQ(editor->focusModels().meshes()->store(), &collection.anatomicalStructure(2)->meshes());
    EXPECT_EQ(editor->focusModels().meshes()->rowCount(), 4);

    // Selected rows go together, whichever order they were picked in.
    clickRow(2);
    // Picked as 2, then 0. Indices shift during removal: once row 0 is gone, L4 is at 1 and no
    // longer at 2, so the result must not depend on stale indices.
    clickRow(0, Qt::ControlModifier);
    removeAt(1);
    EXPECT_EQ(identifiers(), (std::vector<std::string>{"L3"}));
    EXPECT_EQ(focusTitle(), "Focus structure: 1 of 1, Name: L3");

    // The last one: no focus, no focus box, tables on no store.
    clickRow(0);
    removeAt(0);
    EXPECT_EQ(collection.numAnatomicalStructures(), 0);
    EXPECT_EQ(collection.focus(), -1);
    EXPECT_TRUE(editor->focusBox()->isHidden());
    EXPECT_EQ(editor->focusModels().meshes()->store(), nullptr);
    EXPECT_EQ(editor->focusModels().graphs()->store(), nullptr);
    EXPECT_EQ(table().model()->rowCount(), 0);
}

TEST_F(ASCAlgorithmControllerTest, MatrixEditsMoveTheCollectionOrTheFocusedStructure)
{
    addStructures(2);
    // A point at x = 1 in the collection's own data; moving the collection by 5 must bring it to
    // 6.
    collection.keypoints()["global"] = Eigen::Vector3d(1, 0, 0);
    open();
    clickRow(1);
    int changes = 0;
    SignalReceiver receiver;
    collection.collectionChanged.connect(&receiver, [&] { ++changes; });

    // The user unfolds the global data and picks its "Orientation" tab.
    editor->globalBox()->setChecked(true);
    editor->globalTabs()->setCurrentIndex(7);
    editElement(*editor->orientationWidget(), 0, 3, "5");
    Eigen::Matrix4d moved = Eigen::Matrix4d::Identity();
    // Row 0, column 3 holds the x translation of the 4 by 4 matrix.
    moved(0, 3) = 5;
    EXPECT_EQ(static_cast<AnatomicalStructure&>(collection).matrixToWorld(), moved);
    EXPECT_EQ(collection.keypoints()["global"].value(), Eigen::Vector3d(6, 0, 0)) << "objects move along";
    // The edit was made on the collection, yet the matrix editor of the focused structure has to
    // show that structure's new matrix too.
    EXPECT_EQ(editor->focusMatrixWidget()->matrix(), collection.anatomicalStructure(1)->matrixToWorld());

    // Both reference values are taken after the collection was moved, so the later differences
    // come from the second edit alone.
    const Eigen::Matrix4d first = collection.anatomicalStructure(0)->matrixToWorld();
    const Eigen::Vector3d meshCentre = collection.anatomicalStructure(1)->meshes()["mesh0"].value()->bounds().center();
    // Signals from the first edit are dropped; the edit of one structure must announce exactly one
    // change.
    changes = 0;
    editor->focusTabs()->setCurrentIndex(7);
    editElement(*editor->focusMatrixWidget(), 1, 3, "2");
    EXPECT_EQ(changes, 1);
    EXPECT_EQ(collection.anatomicalStructure(1)->matrixToWorld()(1, 3), 2.0);
    EXPECT_EQ(collection.anatomicalStructure(0)->matrixToWorld(), first) << "only the focused structure";
    const Eigen::Vector3d movedCentre = collection.anatomicalStructure(1)->meshes()["mesh0"].value()->bounds().center();
    // The mesh moves by the difference between the new and the old matrix entry, not by the entry
    // itself. The old entry is read from the first structure, so the check relies on both having
    // had the same y translation.
    EXPECT_NEAR(movedCentre.y() - meshCentre.y(), 2.0 - first(1, 3), 1e-9);
}

TEST_F(ASCAlgorithmControllerTest, ClearingTheCollectionWithBoxesOpenLeavesNothingDangling)
{
    addStructures(2);
    // Gives the mesh a property, so that the properties box has an editor called "label" to type
    // into later.
    collection.anatomicalStructure(1)->meshes()["mesh0"].modify([](Properties& attributes) {
        attributes.setParam("label", std::string("x"));
    });
    open();
    clickRow(1);
    auto* meshes = qobject_cast<QTableView*>(editor->focusTabs()->widget(0));
    ASSERT_NE(meshes, nullptr);
    choose(*openContextMenu(*meshes, rowPoint(*meshes, 0)), {"Inspect Properties"});
    // The reference is used after the collection is cleared: the model belongs to the editor and
    // only loses its store.
    auto& model = *editor->focusModels().meshes();
    ASSERT_TRUE(model.propertiesBox().isVisible());

    collection.clear();
    EXPECT_EQ(model.store(), nullptr);
    EXPECT_FALSE(model.propertiesBox().isVisible());
    EXPECT_EQ(model.rowCount(), 0);
    // An edit in the hidden box reaches no store.
    auto* line = qobject_cast<QLineEdit*>(model.propertiesWidget().editor("label"));
    ASSERT_NE(line, nullptr);
    QTest::keyClicks(line, "y");
    QTest::keyClick(line, Qt::Key_Return);
    meshes->viewport()->repaint();
}
}    // namespace
