/*
 * Joins a key model and a tree view into a combo box, and overrides the closing of the popup so
 * that the tree can be browsed with the mouse.
 */
#include "editor/ui/KeyComboBox.h"

#include "editor/ui/KeyModel.h"
#include "editor/ui/KeyTreeView.h"

#include <QHeaderView>

namespace Revududu::internal
{
KeyComboBox::KeyComboBox(QWidget* parent)
    : QComboBox(parent)
    , m_model(new KeyModel("Revududu", this))
    , m_view(new KeyTreeView(this))
{
    setEditable(true);
    setModel(m_model);
    setSizeAdjustPolicy(QComboBox::AdjustToContents);
    m_view->QAbstractScrollArea::setSizeAdjustPolicy(QAbstractScrollArea::AdjustToContents);
    m_view->setItemsExpandable(true);
    m_view->setMinimumWidth(250);
    m_view->setMinimumHeight(400);
    m_view->header()->hide();
    setView(m_view);
    connect(m_view, &KeyTreeView::leafItemClicked, this, &KeyComboBox::onLeafItemClicked);
}

KeyComboBox::~KeyComboBox() = default;

void KeyComboBox::hidePopup()
{
    if (view()->testAttribute(Qt::WA_UnderMouse))
        return;
    QComboBox::hidePopup();
}

void KeyComboBox::onLeafItemClicked(const QModelIndex&)
{
    // Calls the base class directly: the override would refuse, since the mouse is still over the
    // clicked leaf.
    QComboBox::hidePopup();
}
}    // namespace Revududu::internal
