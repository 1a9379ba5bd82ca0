#pragma once

#include <QAbstractItemView>
#include <QApplication>
#include <QContextMenuEvent>
#include <QMenu>
#include <QStringList>

#include <gtest/gtest.h>

#include <ostream>

/// Lets failed comparisons of menus show the texts.
inline void PrintTo(const QStringList& texts, std::ostream* out)
{
    *out << "{\"" << texts.join("\", \"").toStdString() << "\"}";
}

inline void PrintTo(const QString& text, std::ostream* out)
{
    *out << '"' << text.toStdString() << '"';
}

namespace Revududu::Testing
{
/// Right-clicks the view at a point of its viewport as a user does, and returns the menu it
/// opened: the visible menu among the view's children made last, or null when none opened.
inline QMenu* openContextMenu(QAbstractItemView& view, const QPoint& viewportPoint)
{
    const auto before = view.findChildren<QMenu*>(QString(), Qt::FindDirectChildrenOnly);
    for (QMenu* open : before)
        open->hide();
    QContextMenuEvent event(QContextMenuEvent::Mouse, viewportPoint, view.viewport()->mapToGlobal(viewportPoint));
    QApplication::sendEvent(view.viewport(), &event);
    for (QMenu* menu : view.findChildren<QMenu*>(QString(), Qt::FindDirectChildrenOnly))
        if (!before.contains(menu))
            return menu;
    return nullptr;
}

/// The centre of a row's first cell, in viewport coordinates.
inline QPoint rowPoint(const QAbstractItemView& view, int row)
{
    return view.visualRect(view.model()->index(row, 0)).center();
}

/// A point below the last row.
inline QPoint belowRows(const QAbstractItemView& view)
{
    return QPoint(5, view.viewport()->height() - 3);
}

/// The entries' texts, a sub-menu as its title followed by its items in brackets.
inline QStringList menuTexts(const QMenu& menu)
{
    QStringList texts;
    for (QAction* action : menu.actions())
    {
        if (QMenu* sub = action->menu())
            texts << sub->title() + " [" + menuTexts(*sub).join(", ") + "]";
        else
            texts << action->text();
    }
    return texts;
}

/// The entry with that text (a path through sub-menus), or null.
inline QAction* menuAction(const QMenu& menu, const QStringList& path)
{
    const QMenu* current = &menu;
    for (int i = 0; i < path.size(); ++i)
    {
        QAction* found = nullptr;
        for (QAction* action : current->actions())
            if ((action->menu() ? action->menu()->title() : action->text()) == path[i])
                found = action;
        if (!found || i + 1 == path.size())
            return found;
        current = found->menu();
        if (!current)
            return nullptr;
    }
    return nullptr;
}

/// Chooses the entry at that path as a click does: the menu closes, then the entry runs. Fails
/// the test when there is no such entry.
inline void choose(QMenu& menu, const QStringList& path)
{
    QAction* action = menuAction(menu, path);
    ASSERT_NE(action, nullptr) << path.join(" > ").toStdString();
    menu.hide();
    action->trigger();
}
}    // namespace Revududu::Testing
