#pragma once

#include <QComboBox>

namespace Revududu::internal
{
class KeyModel;
class KeyTreeView;

/// An editable combo box whose popup is the tree of registered keys (a KeyModel labelled
/// "Revududu" shown by a KeyTreeView, both owned by the box). The popup stays open while the
/// mouse is over it, so clicks on inner items only fold and unfold them; a click on a leaf
/// closes it.
class KeyComboBox : public QComboBox
{
    Q_OBJECT

public:
    explicit KeyComboBox(QWidget* parent);
    ~KeyComboBox() override;

    /// Does nothing while the mouse is over the popup.
    void hidePopup() override;

    KeyTreeView* treeView() const { return m_view; }

public slots:
    /// Closes the popup, wherever the mouse is.
    void onLeafItemClicked(const QModelIndex& index);

private:
    KeyModel* m_model;
    KeyTreeView* m_view;
};
}    // namespace Revududu::internal
