/*
 * Counts calls of update() before passing them to QWidget; calls through a QWidget pointer bypass
 * the count, as update() is not virtual.
 */
#include "platform/ui/DisplayWidget.h"

namespace Revududu
{
DisplayWidget::DisplayWidget(QWidget* parent)
    : QWidget(parent)
{
}

DisplayWidget::~DisplayWidget() = default;

void DisplayWidget::update()
{
    ++m_updateCount;
    QWidget::update();
}
}    // namespace Revududu
