#pragma once

class QAbstractButton;
class QAction;
class QMenu;
class QMessageBox;
class QPoint;

namespace Revududu
{
/// Where panels run their modal parts, message boxes and context menus: through Qt's modal
/// loop, answered by the user, unless an answerer is installed, which answers them at once
/// (tests install ScopedModalAnswers). Panels build their boxes and menus as usual and hand
/// them here instead of calling exec() themselves.
///
/// Answerers nest; the latest installed one answers. User-interface thread only.
class ModalDialogs
{
public:
    /// Answers modal parts in place of the user.
    class Answerer
    {
    public:
        virtual ~Answerer();
        /// The button chosen in the box, or null for a box closed without a choice.
        virtual QAbstractButton* answer(QMessageBox& box) = 0;
        /// The action chosen from the menu shown at that global position, or null.
        virtual QAction* answer(QMenu& menu, const QPoint& globalPosition) = 0;
    };

    /// Shows the box and returns the button that closed it (null when none did).
    static QAbstractButton* exec(QMessageBox& box);
    /// Shows the menu at the global position and returns the chosen action, or null.
    static QAction* exec(QMenu& menu, const QPoint& globalPosition);

    static void install(Answerer* answerer);
    static void uninstall(Answerer* answerer);
};
}    // namespace Revududu
