/*
 * Tests the keypoint table through real mouse and key events, with the delegates for the key
 * column and the visibility column installed on a QTableView. One test clicks an eye and follows
 * the change into the entry's "hidden" attribute and back to the drawn pixels. The other opens the
 * key cell's editor, walks the key tree in its popup and confirms, after which the entry must have
 * moved to the picked key with its value and attributes.
 */
#include "editor/ui/KeyComboBox.h"
#include "editor/ui/KeyItemDelegate.h"
#include "editor/ui/KeyTreeView.h"
#include "editor/ui/KeyValueStoreTableModel.h"
#include "editor/ui/VisibilityDelegate.h"
#include "model/GenericASC.h"
#include "tests/editor/KeyTreeTesting.h"
#include "tests/editor/StructureTableTestSupport.h"

#include <QApplication>
#include <QHeaderView>
#include <QStyleOptionComboBox>
#include <QTableView>
#include <QTest>

#include <gtest/gtest.h>

#include <string>

using namespace Revududu;
using namespace Revududu::internal;
using namespace Revududu::Testing;

namespace
{
/// A keypoint table as the collection editor shows it: the key picker on column 0 and the eye
/// on column 2.
class StoreTableViewTest : public testing::Test
{
protected:
    StoreTableViewTest()
    {
        collection.keypoints()["Revududu.Spine.Vertebra"] = Eigen::Vector3d(1, 2.5, -3);
        collection.keypoints()["Revududu.Spine.Vertebra"].modify([](Properties& attributes) {
            attributes.setParam("label", std::string("landmark"));
        });
        collection.keypoints()["tip"] = Eigen::Vector3d(0, 0, 0);
        view.setModel(&model);
        // A view does not own its delegates, so they get the view as their parent and are freed
        // with it.
        view.setItemDelegateForColumn(0, new KeyItemDelegate(&view));
        view.setItemDelegateForColumn(2, new VisibilityDelegate(2, &view));
        view.setSelectionBehavior(QAbstractItemView::SelectRows);
        view.horizontalHeader()->setStretchLastSection(true);
        view.setColumnWidth(0, 200);
        view.resize(700, 300);
        view.show();
        QApplication::setActiveWindow(&view);
        // Waits for the window system, since the key events and the popup depend on an active
        // window.
        EXPECT_TRUE(QTest::qWaitForWindowActive(&view));
    }

    // Cell positions are in viewport coordinates, but an event sent to the window handle needs
    // window coordinates, which also include the headers.
    QPoint inWindow(const QPoint& viewportPoint) const { return view.viewport()->mapTo(&view, viewportPoint); }
    QPoint cellCentre(int row, int column) const { return view.visualRect(model.index(row, column)).center(); }

    GenericASC collection;
    KeyValueStoreTableModel<Eigen::Vector3d> model{nullptr, &collection.keypoints(), &collection, nullptr};
    // Declared last and so destroyed first, before the model and the collection it shows.
    QTableView view;
};
}    // namespace

TEST_F(StoreTableViewTest, TheTableShowsKeysValuesAndEyes)
{
    // The display text drops the leading "Revududu" and joins the remaining parts with arrows.
    EXPECT_EQ(model.index(0, 0).data().toString(), "Spine -> Vertebra");
    EXPECT_EQ(model.index(0, 1).data().toString(), "   1   2.5    -3 ");
    // Row 1 is "tip", which has no "hidden" attribute yet, so its eye is drawn open.
    const QRect eye = view.visualRect(model.index(1, 2));
    EXPECT_GT(countEyePixels(view.viewport()->grab(eye).toImage()).open, 20);

    QTest::mouseClick(view.viewport(), Qt::LeftButton, {}, eye.center());
    bool hidden = false;
    // The click must create the attribute as well as set it, so both the lookup and the value are
    // checked.
    EXPECT_TRUE(collection.keypoints()["tip"].attributes().param("hidden", hidden));
    EXPECT_TRUE(hidden);
    // The editor repaints on the selection signal; a plain repaint shows the same.
    view.viewport()->repaint();
    EXPECT_GT(countEyePixels(view.viewport()->grab(eye).toImage()).crossed, 20);
}

TEST_F(StoreTableViewTest, PickingAKeyInThePopupRenamesTheEntry)
{
    // Double-click the key cell to open its editor.
    QTest::mouseDClick(view.windowHandle(), Qt::LeftButton, {}, inWindow(cellCentre(0, 0)));
    auto* box = view.viewport()->findChild<KeyComboBox*>();
    ASSERT_NE(box, nullptr);
    ASSERT_TRUE(box->isVisible());
    EXPECT_EQ(box->currentText(), "") << "the cell gives no edit value";

    // Open the popup with the box's arrow.
    QStyleOptionComboBox option;
    // initFrom() fills in only the general widget state. Whether the box is editable must be set
    // by hand, as the style may place the arrow accordingly.
    option.initFrom(box);
    option.editable = true;
    const QRect arrow = box->style()->subControlRect(QStyle::CC_ComboBox, &option, QStyle::SC_ComboBoxArrow, box);
    QTest::mouseClick(box, Qt::LeftButton, {}, arrow.center());
    KeyTreeView& tree = *box->treeView();
    ASSERT_TRUE(tree.isVisible());

    const QAbstractItemModel& keys = *tree.model();
    // The tree's single starting item is the root of the keys and is already expanded when the
    // popup opens.
    QModelIndex item = keys.index(0, 0);
    ASSERT_TRUE(tree.isExpanded(item));
    for (const char* part : {"Spine", "Vertebra", "LeftPedicle"})
    {
        item = childShowing(keys, item, part);
        ASSERT_TRUE(item.isValid()) << part;
        // Clicking an item with children unfolds it and keeps the popup open, which lets the loop
        // go one level deeper each time.
        clickItem(tree, item);
        ASSERT_TRUE(tree.isExpanded(item)) << part;
        ASSERT_TRUE(tree.isVisible()) << part;
    }
    // "Center" ends the path, so this click picks the key and closes the popup.
    clickItem(tree, childShowing(keys, item, "Center"));
    EXPECT_FALSE(tree.isVisible());

    // Confirm the edit.
    QTest::keyClick(box, Qt::Key_Return);
    // The view deletes a finished editor later, from the event loop, so the check has to wait for
    // it.
    QTRY_VERIFY(!view.viewport()->findChild<KeyComboBox*>());

    const std::string picked = "Revududu.Spine.Vertebra.LeftPedicle.Center";
    // The rename must leave no entry under the old key and carry over both the value and the
    // "label" attribute.
    EXPECT_FALSE(collection.keypoints().has("Revududu.Spine.Vertebra"));
    ASSERT_TRUE(collection.keypoints().has(picked));
    EXPECT_EQ(collection.keypoints()[picked].value(), Eigen::Vector3d(1, 2.5, -3));
    std::string label;
    EXPECT_TRUE(collection.keypoints()[picked].attributes().param("label", label));
    EXPECT_EQ(label, "landmark");
    EXPECT_EQ(model.index(0, 0).data().toString(), "Spine -> Vertebra -> Left pedicle -> Center");
    // The tool tip gives the full key, which the shortened display text does not.
    EXPECT_EQ(model.index(0, 0).data(Qt::ToolTipRole).toString().toStdString(), picked);
}
