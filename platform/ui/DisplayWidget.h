#pragma once

#include "platform/ui/DisplayBase.h"

#include <QWidget>

namespace Revududu
{
/// The host's widget of data views, in which algorithm panels work: a panel asks it to redraw
/// after it changed how data look.
///
/// The stand-in holds no views yet; it records the redraw requests made through update().
class DisplayWidget : public QWidget, public GUI::DisplayBase
{
    Q_OBJECT

public:
    explicit DisplayWidget(QWidget* parent = nullptr);
    ~DisplayWidget() override;

    /// Redraws the views (hides QWidget::update, as the host's does).
    void update();
    /// How often update() was called.
    int updateCount() const { return m_updateCount; }

private:
    int m_updateCount = 0;
};
}    // namespace Revududu
