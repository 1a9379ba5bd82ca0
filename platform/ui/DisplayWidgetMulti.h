#pragma once

#include "platform/data/DataList.h"
#include "platform/ui/DisplayWidget.h"

#include <vector>

namespace Revududu
{
/// The host's display widget with several views side by side; setVisibleData chooses what
/// they show.
///
/// The stand-in records the data it was asked to show, call by call.
class DisplayWidgetMulti : public DisplayWidget
{
    Q_OBJECT

public:
    explicit DisplayWidgetMulti(QWidget* parent = nullptr);
    ~DisplayWidgetMulti() override;

    /// Shows exactly these data, in this order, in the views.
    void setVisibleData(const DataList& data);
    /// Every list given to setVisibleData, first call first.
    const std::vector<DataList>& visibleDataCalls() const { return m_visibleDataCalls; }

private:
    std::vector<DataList> m_visibleDataCalls;
};
}    // namespace Revududu
