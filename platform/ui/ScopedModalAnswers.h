#pragma once

#include "platform/ui/ModalDialogs.h"

#include <QString>
#include <QStringList>

#include <functional>
#include <vector>

namespace Revududu
{
/// While it lives, answers every message box and context menu that panels run through
/// ModalDialogs, without a modal loop, and records what was shown. Meant for tests.
///
/// Each kind is answered by its handler; without one, a box is closed without a choice and a
/// menu without an action.
class ScopedModalAnswers : public ModalDialogs::Answerer
{
public:
    /// What a message box showed when it was answered.
    struct ShownBox
    {
        QString title;
        QString text;
        int icon = 0;
        /// The button texts in the box's order.
        QStringList buttons;
        QString defaultButton;
    };

    using BoxHandler = std::function<QAbstractButton*(QMessageBox&)>;
    using MenuHandler = std::function<QAction*(QMenu&)>;

    ScopedModalAnswers();
    ~ScopedModalAnswers() override;
    ScopedModalAnswers(const ScopedModalAnswers&) = delete;
    ScopedModalAnswers& operator=(const ScopedModalAnswers&) = delete;

    void onMessageBox(BoxHandler handler) { m_boxHandler = std::move(handler); }
    void onMenu(MenuHandler handler) { m_menuHandler = std::move(handler); }
    /// A handler that clicks the box's button with that text (none when there is no such
    /// button).
    static BoxHandler clickButton(const QString& text);
    /// A handler that chooses the menu's action with that text (none when there is no such
    /// action).
    static MenuHandler chooseAction(const QString& text);

    const std::vector<ShownBox>& boxes() const { return m_boxes; }
    /// The action texts of every menu answered, menu by menu.
    const std::vector<QStringList>& menus() const { return m_menus; }

    QAbstractButton* answer(QMessageBox& box) override;
    QAction* answer(QMenu& menu, const QPoint& globalPosition) override;

private:
    BoxHandler m_boxHandler;
    MenuHandler m_menuHandler;
    std::vector<ShownBox> m_boxes;
    std::vector<QStringList> m_menus;
};
}    // namespace Revududu
