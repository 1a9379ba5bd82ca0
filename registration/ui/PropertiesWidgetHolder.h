#pragma once

#include "platform/core/SignalImpl.h"

#include <QWidget>

namespace Revududu
{
class PropertiesWidget;
}

namespace Revududu::detail
{
/// The content of a sequence panel: holds one properties widget (its Qt child) and announces
/// each layout request of it, so that the list showing the panel can make room.
class PropertiesWidgetHolder : public QWidget
{
    Q_OBJECT

public:
    PropertiesWidgetHolder(PropertiesWidget* widget, QWidget* parent);
    ~PropertiesWidgetHolder() override;

    PropertiesWidget* propertiesWidget() const { return m_widget; }

    /// Emits signalLayoutRequest for a layout request of the held widget; lets every event
    /// through.
    bool eventFilter(QObject* watched, QEvent* event) override;

    /// The held widget's layout asked to be redone.
    Signal signalLayoutRequest;

private:
    PropertiesWidget* m_widget;
};
}    // namespace Revududu::detail
