/*
 * Supplies the editor for key cells: createEditor() makes the box, setEditorData() fills it from
 * the cell, and setModelData() writes the picked key back.
 */
#include "editor/ui/KeyItemDelegate.h"

#include "editor/ui/KeyComboBox.h"
#include "editor/ui/KeyTreeView.h"

namespace Revududu::internal
{
KeyItemDelegate::KeyItemDelegate(QObject* parent)
    : QStyledItemDelegate(parent)
{
}

KeyItemDelegate::~KeyItemDelegate() = default;

QWidget* KeyItemDelegate::createEditor(QWidget* parent, const QStyleOptionViewItem&, const QModelIndex&) const
{
    auto* box = new KeyComboBox(parent);
    static_cast<KeyTreeView*>(box->view())->expandToDepth(0);
    return box;
}

void KeyItemDelegate::setEditorData(QWidget* editor, const QModelIndex& index) const
{
    auto* box = qobject_cast<KeyComboBox*>(editor);
    if (!box)
        return;
    const QString text = index.data(Qt::EditRole).toString();
    const int found = box->findData(text, Qt::DisplayRole, Qt::MatchExactly | Qt::MatchCaseSensitive);
    // The search covers top-level items only, so a deeper key is shown as edit text instead.
    if (found >= 0)
        box->setCurrentIndex(found);
    else
        box->setEditText(text);
}

void KeyItemDelegate::setModelData(QWidget* editor, QAbstractItemModel* model, const QModelIndex& index) const
{
    auto* box = qobject_cast<KeyComboBox*>(editor);
    if (!box)
        return;
    // The edit role yields the whole key, such as "Revududu.Spine", where the popup shows just
    // "Spine".
    model->setData(index, box->view()->currentIndex().data(Qt::EditRole), Qt::EditRole);
}
}    // namespace Revududu::internal
