/*
 * Replaces the tree's usual press handling, so that a single click anywhere on an item either
 * folds it or picks it.
 */
#include "editor/ui/KeyTreeView.h"

#include <QMouseEvent>

namespace Revududu::internal
{
KeyTreeView::KeyTreeView(QWidget* parent)
    : QTreeView(parent)
{
}

KeyTreeView::~KeyTreeView() = default;

void KeyTreeView::mousePressEvent(QMouseEvent* event)
{
    const QModelIndex index = indexAt(event->localPos().toPoint());
    if (!index.isValid())
    {
        QTreeView::mousePressEvent(event);
        return;
    }
    if (model()->hasChildren(index))
        setExpanded(index, !isExpanded(index));
    else
        emit leafItemClicked(index);
    // Accepting the event keeps the press from passing on to the parent widget.
    event->accept();
}
}    // namespace Revududu::internal
