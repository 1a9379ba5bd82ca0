#pragma once

#include "editor/ui/KeyTreeView.h"

#include <QAbstractItemModel>
#include <QString>
#include <QTest>

namespace Revududu::Testing
{
/// The child of `parent` that shows `text`, or an invalid index.
inline QModelIndex childShowing(const QAbstractItemModel& model, const QModelIndex& parent, const QString& text)
{
    for (int row = 0; row < model.rowCount(parent); ++row)
    {
        const QModelIndex child = model.index(row, 0, parent);
        if (child.data().toString() == text)
            return child;
    }
    return {};
}

/// Moves the mouse onto the item, then clicks it, as a user does in the popup.
inline void clickItem(internal::KeyTreeView& view, const QModelIndex& index)
{
    const QPoint centre = view.visualRect(index).center();
    QTest::mouseMove(view.viewport(), centre);
    QTest::mouseClick(view.viewport(), Qt::LeftButton, {}, centre);
}
}    // namespace Revududu::Testing
