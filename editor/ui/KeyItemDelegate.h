#pragma once

#include <QStyledItemDelegate>

namespace Revududu::internal
{
/// Edits a key cell with a KeyComboBox: the user picks a whole registered key from the tree of
/// keys, and the key of the item last moved to in the popup is written into the cell with the
/// edit role (the text typed into the box is not used).
class KeyItemDelegate : public QStyledItemDelegate
{
    Q_OBJECT

public:
    explicit KeyItemDelegate(QObject* parent);
    ~KeyItemDelegate() override;

    /// A KeyComboBox whose first key level shows.
    QWidget* createEditor(QWidget* parent, const QStyleOptionViewItem& option, const QModelIndex& index) const override;
    /// Selects the top-level item whose text is the cell's edit value, else shows that value as
    /// the edit text.
    void setEditorData(QWidget* editor, const QModelIndex& index) const override;
    void setModelData(QWidget* editor, QAbstractItemModel* model, const QModelIndex& index) const override;
};
}    // namespace Revududu::internal
