#include "registration/ui/PropertiesWidgetHolder.h"

#include "platform/ui/PropertiesWidget.h"

#include <QEvent>
#include <QVBoxLayout>

namespace Revududu::detail
{
PropertiesWidgetHolder::PropertiesWidgetHolder(PropertiesWidget* widget, QWidget* parent)
    : QWidget(parent)
    , m_widget(widget)
{
    auto* layout = new QVBoxLayout(this);
    layout->addWidget(widget);
    widget->installEventFilter(this);
}

PropertiesWidgetHolder::~PropertiesWidgetHolder()
{
    // The held widget goes with the QWidget part, after the signal: no event may reach it then.
    m_widget->removeEventFilter(this);
}

bool PropertiesWidgetHolder::eventFilter(QObject*, QEvent* event)
{
    if (event->type() == QEvent::LayoutRequest)
        signalLayoutRequest.emitSignal();
    return false;
}
}    // namespace Revududu::detail
