/*
 * Answers dialogs in the user's place: while an object lives it is installed in ModalDialogs, and
 * each answer() first records what the box or menu shows and then asks the handler set for that
 * kind. The choice is null when no handler is set or the handler finds no match.
 */
#include "platform/ui/ScopedModalAnswers.h"

#include <QAbstractButton>
#include <QAction>
#include <QMenu>
#include <QMessageBox>
#include <QPushButton>

namespace Revududu
{
ScopedModalAnswers::ScopedModalAnswers()
{
    ModalDialogs::install(this);
}

ScopedModalAnswers::~ScopedModalAnswers()
{
    ModalDialogs::uninstall(this);
}

ScopedModalAnswers::BoxHandler ScopedModalAnswers::clickButton(const QString& text)
{
    return [text](QMessageBox& box) -> QAbstractButton* {
        // The text is compared as set on the button, mnemonic ampersand included, so "Yes" does
        // not find "&Yes". The first match wins.
        for (QAbstractButton* button : box.buttons())
            if (button->text() == text)
                return button;
        return nullptr;
    };
}

ScopedModalAnswers::MenuHandler ScopedModalAnswers::chooseAction(const QString& text)
{
    return [text](QMenu& menu) -> QAction* {
        for (QAction* action : menu.actions())
            if (action->text() == text)
                return action;
        return nullptr;
    };
}

QAbstractButton* ScopedModalAnswers::answer(QMessageBox& box)
{
    ShownBox shown{box.windowTitle(), box.text(), int(box.icon()), {}, {}};
    for (QAbstractButton* button : box.buttons())
        shown.buttons << button->text();
    if (QPushButton* defaultButton = box.defaultButton())
        shown.defaultButton = defaultButton->text();
    m_boxes.push_back(shown);
    return m_boxHandler ? m_boxHandler(box) : nullptr;
}

QAction* ScopedModalAnswers::answer(QMenu& menu, const QPoint&)
{
    QStringList texts;
    for (QAction* action : menu.actions())
        texts << action->text();
    m_menus.push_back(texts);
    return m_menuHandler ? m_menuHandler(menu) : nullptr;
}
}    // namespace Revududu
