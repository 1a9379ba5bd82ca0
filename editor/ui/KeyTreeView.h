#pragma once

#include <QTreeView>

namespace Revududu::internal
{
/// The key picker's popup tree. A press on an item with children folds or unfolds it; a press
/// on a leaf reports it with leafItemClicked; neither reaches QTreeView, so the press selects
/// nothing. A press beside the items is handled as by any tree view.
class KeyTreeView : public QTreeView
{
    Q_OBJECT

public:
    explicit KeyTreeView(QWidget* parent);
    ~KeyTreeView() override;

signals:
    void leafItemClicked(const QModelIndex& index);

protected:
    void mousePressEvent(QMouseEvent* event) override;
};
}    // namespace Revududu::internal
