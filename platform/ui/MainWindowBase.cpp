#include "platform/ui/MainWindowBase.h"

#include "platform/ui/DataWidget.h"

namespace Revududu
{
MainWindowBase::MainWindowBase()
    : m_dataWidget(std::make_unique<DataWidget>(m_dataModel))
{
}

MainWindowBase::~MainWindowBase() = default;
}    // namespace Revududu
