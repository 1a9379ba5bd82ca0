/*
 * Checks the key picker from the inside out: the tree item, the model that arranges dotted keys as
 * a tree, the combo box with that tree as its popup, and the item delegate that uses the box as a
 * cell editor. The tests find items by their shown texts and not by row numbers, so they do not
 * depend on the order of the keys. Clicks go through the viewport, which takes the tree view's own
 * mouse handling into the test.
 */
#include "editor/ui/KeyComboBox.h"
#include "editor/ui/KeyItemDelegate.h"
#include "editor/ui/KeyModel.h"
#include "editor/ui/KeyTreeView.h"
#include "editor/ui/TreeItem.h"
#include "tests/editor/KeyTreeTesting.h"

#include <QLineEdit>
#include <QSignalSpy>
#include <QStandardItemModel>
#include <QStyleOptionViewItem>
#include <QTest>

#include <gtest/gtest.h>

#include <memory>

using namespace Revududu::internal;
using namespace Revududu::Testing;

namespace
{
/// The item reached by following the shown texts down from the top item.
QModelIndex itemAt(const QAbstractItemModel& model, const QStringList& path)
{
    // An invalid index stands for the invisible root, so the first text is looked up among the
    // top-level items.
    QModelIndex index;
    for (const QString& text : path)
        index = childShowing(model, index, text);
    return index;
}

const QStringList vertebraPath{"Revududu", "Spine", "Vertebra"};
// Ends at a leaf, while `vertebraPath` ends at an item with children; the popup treats the two
// differently.
const QStringList centerPath{"Revududu", "Spine", "Vertebra", "LeftPedicle", "Center"};
}    // namespace

TEST(TreeItemTest, ChildrenOutsideTheListAreNullAndTheRootIsRowZero)
{
    TreeItem root("root", nullptr);
    auto first = std::make_unique<TreeItem>("a", &root);
    auto second = std::make_unique<TreeItem>("b", &root);
    // Kept as a plain pointer because appendChild takes the unique_ptr; the root then owns the
    // item.
    TreeItem* secondItem = second.get();
    root.appendChild(std::move(first));
    root.appendChild(std::move(second));
    EXPECT_EQ(root.child(-1), nullptr);
    EXPECT_EQ(root.child(root.childCount()), nullptr);
    EXPECT_EQ(root.child(1), secondItem);
    EXPECT_EQ(root.row(), 0);
    EXPECT_EQ(secondItem->row(), 1);
    EXPECT_EQ(secondItem->parentItem(), &root);
    EXPECT_EQ(secondItem->data(3).toString(), "b") << "one text for every column";

    // Naming a parent in the constructor does not enter the item in that parent's list. Only
    // appendChild does, so the search for its row finds nothing.
    TreeItem stray("stray", &root);
    EXPECT_EQ(stray.row(), -1) << "an item its parent does not hold";
}

TEST(KeyModelTest, KeysHangBelowTheLabelOneLevelPerPart)
{
    KeyModel model("Revududu", nullptr);
    ASSERT_EQ(model.rowCount(), 1);
    const QModelIndex top = model.index(0, 0);
    EXPECT_EQ(top.data().toString(), "Revududu");
    EXPECT_FALSE(model.parent(top).isValid());
    const QModelIndex spine = childShowing(model, top, "Spine");
    ASSERT_TRUE(spine.isValid());
    // An item shows only its own part of the key, while the edit role gives the whole key from the
    // label down.
    EXPECT_EQ(spine.data(Qt::EditRole).toString(), "Revududu.Spine");
    EXPECT_EQ(model.parent(spine), top);

    const QModelIndex vertebraItem = itemAt(model, vertebraPath);
    ASSERT_TRUE(vertebraItem.isValid());
    EXPECT_EQ(vertebraItem.data(Qt::EditRole).toString(), "Revududu.Spine.Vertebra");
    const QModelIndex centerItem = itemAt(model, centerPath);
    ASSERT_TRUE(centerItem.isValid());
    EXPECT_EQ(model.rowCount(centerItem), 0);
    EXPECT_EQ(centerItem.data(Qt::EditRole).toString(), "Revududu.Spine.Vertebra.LeftPedicle.Center");

    EXPECT_FALSE(vertebraItem.data(Qt::ToolTipRole).isValid());
    EXPECT_FALSE(model.headerData(0, Qt::Horizontal, Qt::DisplayRole).isValid());
    EXPECT_EQ(model.columnCount(), 1);
    EXPECT_EQ(model.rowCount(model.index(0, 0).siblingAtColumn(0)), model.rowCount(top));
    // There is one column and one top item, so column 1 and row 1 are both just out of range.
    EXPECT_FALSE(model.index(0, 1).isValid());
    EXPECT_FALSE(model.index(1, 0).isValid());
    EXPECT_EQ(model.flags(QModelIndex()), Qt::NoItemFlags);
    EXPECT_TRUE(model.flags(centerItem) & Qt::ItemIsSelectable);
    EXPECT_FALSE(model.flags(centerItem) & Qt::ItemIsEditable);
}

TEST(KeyComboBoxTest, InnerItemsFoldInThePopupAndALeafClosesIt)
{
    QWidget window;
    window.resize(400, 100);
    auto* box = new KeyComboBox(&window);
    window.show();
    ASSERT_TRUE(QTest::qWaitForWindowExposed(&window));
    box->showPopup();
    KeyTreeView& view = *box->treeView();
    ASSERT_TRUE(view.isVisible());
    QSignalSpy leaves(&view, &KeyTreeView::leafItemClicked);
    const QAbstractItemModel& model = *view.model();

    // Goes from the outside in, because an item can be clicked only while all items above it are
    // expanded.
    for (const QStringList& path : {QStringList{"Revududu"}, QStringList{"Revududu", "Spine"}, vertebraPath})
    {
        const QModelIndex item = itemAt(model, path);
        ASSERT_TRUE(item.isValid()) << path.join(".").toStdString();
        // The click is judged against the state just before it, since it toggles the item and does
        // not set a fixed state.
        const bool wasExpanded = view.isExpanded(item);
        clickItem(view, item);
        EXPECT_NE(view.isExpanded(item), wasExpanded) << path.join(".").toStdString();
        EXPECT_TRUE(view.isVisible()) << "the popup stays open";
    }
    clickItem(view, itemAt(model, vertebraPath));
    EXPECT_FALSE(view.isExpanded(itemAt(model, vertebraPath))) << "a second click folds it again";
    // Third click on this item: it was unfolded in the loop and folded above, and must be open
    // again for its children to be reached.
    clickItem(view, itemAt(model, vertebraPath));
    // None of the clicks on inner items so far may have been reported as a leaf.
    EXPECT_EQ(leaves.count(), 0);

    clickItem(view, itemAt(model, {"Revududu", "Spine", "Vertebra", "LeftPedicle"}));
    const QModelIndex leaf = itemAt(model, centerPath);
    clickItem(view, leaf);
    ASSERT_EQ(leaves.count(), 1);
    // The signal carries the clicked index itself, from which a receiver can read the whole key.
    EXPECT_EQ(leaves.front().front().toModelIndex(), leaf);
    EXPECT_FALSE(view.isVisible()) << "a leaf closes the popup";
}

TEST(KeyComboBoxTest, APressBesideTheItemsIsAnOrdinaryTreeViewPress)
{
    // Uses the view without a combo box, so no popup closes in between and the selection can be
    // watched.
    KeyModel model("Revududu", nullptr);
    KeyTreeView view(nullptr);
    view.setModel(&model);
    // In this mode a tree view clears the selection when the press hits no item.
    view.setSelectionMode(QAbstractItemView::ExtendedSelection);
    // Tall enough to leave blank space below the last item, where the second click goes; the
    // assertion further down makes sure of it.
    view.resize(300, 1000);
    view.show();
    ASSERT_TRUE(QTest::qWaitForWindowExposed(&view));
    const QModelIndex top = model.index(0, 0);
    view.setCurrentIndex(top);
    ASSERT_TRUE(view.selectionModel()->isSelected(top));
    QSignalSpy leaves(&view, &KeyTreeView::leafItemClicked);

    const QModelIndex child = childShowing(model, top, "Spine");
    view.expand(top);
    QTest::mouseClick(view.viewport(), Qt::LeftButton, {}, view.visualRect(child).center());
    // The child was clicked, yet the top item is still the selected one. An ordinary tree view
    // would have moved the selection to the child.
    EXPECT_TRUE(view.selectionModel()->isSelected(top)) << "a press on an item does not reach the tree view";

    // With only the top item expanded, its last child is the lowest visible row.
    const QRect last = view.visualRect(model.index(model.rowCount(top) - 1, 0, top));
    ASSERT_LT(last.bottom() + 10, view.viewport()->height());
    QTest::mouseClick(view.viewport(), Qt::LeftButton, {}, QPoint(100, last.bottom() + 10));
    EXPECT_FALSE(view.selectionModel()->isSelected(top)) << "the tree view clears the selection";
    EXPECT_TRUE(view.isExpanded(top));
    EXPECT_EQ(leaves.count(), 0);
}

TEST(KeyItemDelegateTest, TheEditorStartsAtTheCellsKeyAndWritesThePickedKey)
{
    QStandardItemModel cells(1, 1);
    KeyItemDelegate delegate(nullptr);
    QWidget parent;
    // `parent` is declared before `editor`, so the editor is deleted first and leaves its parent.
    // In the other order the parent would delete its child and the unique_ptr would delete it
    // again.
    std::unique_ptr<QWidget> editor(delegate.createEditor(&parent, QStyleOptionViewItem(), cells.index(0, 0)));
    auto* box = qobject_cast<KeyComboBox*>(editor.get());
    ASSERT_NE(box, nullptr);
    EXPECT_TRUE(box->isEditable());
    EXPECT_TRUE(box->treeView()->isExpanded(box->model()->index(0, 0))) << "the first key level shows";

    // This key equals the text of the box's only top-level item, so the box can select it
    // directly.
    cells.setData(cells.index(0, 0), "Revududu", Qt::EditRole);
    delegate.setEditorData(box, cells.index(0, 0));
    EXPECT_EQ(box->currentIndex(), 0);
    cells.setData(cells.index(0, 0), "Revududu.Spine", Qt::EditRole);
    delegate.setEditorData(box, cells.index(0, 0));
    EXPECT_EQ(box->currentIndex(), 0) << "not a top-level text: the current item stays";
    EXPECT_EQ(box->currentText(), "Revududu.Spine");

    // Picks in the tree and types a different text, so the written value shows which of the two
    // counts: the key of the tree's current item.
    box->treeView()->setCurrentIndex(itemAt(*box->model(), centerPath));
    box->setEditText("typed text is not used");
    delegate.setModelData(box, &cells, cells.index(0, 0));
    EXPECT_EQ(cells.index(0, 0).data(Qt::EditRole).toString(), "Revududu.Spine.Vertebra.LeftPedicle.Center");

    // An editor of another type is ignored in both directions: neither the line edit nor the cell
    // changes.
    QLineEdit other;
    delegate.setEditorData(&other, cells.index(0, 0));
    delegate.setModelData(&other, &cells, cells.index(0, 0));
    EXPECT_EQ(other.text(), "");
    EXPECT_EQ(cells.index(0, 0).data(Qt::EditRole).toString(), "Revududu.Spine.Vertebra.LeftPedicle.Center");
}
