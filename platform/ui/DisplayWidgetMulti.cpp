#include "platform/ui/DisplayWidgetMulti.h"

namespace Revududu
{
DisplayWidgetMulti::DisplayWidgetMulti(QWidget* parent)
    : DisplayWidget(parent)
{
}

DisplayWidgetMulti::~DisplayWidgetMulti() = default;

void DisplayWidgetMulti::setVisibleData(const DataList& data)
{
    m_visibleDataCalls.push_back(data);
}
}    // namespace Revududu
