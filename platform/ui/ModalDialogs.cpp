/*
 * Routes each box or menu to the answerer installed last or, when there is none, to Qt's modal
 * loop. Answerers are held as plain pointers that are not deleted here, so each must be
 * uninstalled before it is destroyed.
 */
#include "platform/ui/ModalDialogs.h"

#include <QMenu>
#include <QMessageBox>

#include <algorithm>
#include <vector>

namespace Revududu
{
namespace
{
std::vector<ModalDialogs::Answerer*>& answerers()
{
    static std::vector<ModalDialogs::Answerer*> installed;
    return installed;
}
}    // namespace

ModalDialogs::Answerer::~Answerer() = default;

QAbstractButton* ModalDialogs::exec(QMessageBox& box)
{
    if (!answerers().empty())
        return answerers().back()->answer(box);
    box.exec();
    return box.clickedButton();
}

QAction* ModalDialogs::exec(QMenu& menu, const QPoint& globalPosition)
{
    if (!answerers().empty())
        return answerers().back()->answer(menu, globalPosition);
    return menu.exec(globalPosition);
}

void ModalDialogs::install(Answerer* answerer)
{
    answerers().push_back(answerer);
}

void ModalDialogs::uninstall(Answerer* answerer)
{
    auto& installed = answerers();
    // Removes the answerer wherever it stands, so they may be uninstalled in any order; an unknown
    // one changes nothing.
    installed.erase(std::remove(installed.begin(), installed.end(), answerer), installed.end());
}
}    // namespace Revududu
