#pragma once

#include "platform/data/DataModel.h"

#include <memory>

namespace Revududu
{
class DataWidget;

/// The host application's main window, as controllers reach it: the data model of the
/// application, which owns every element shown, and the data widget that shows its tree.
///
/// The stand-in opens no window: it holds a real data model and a data widget over it.
class MainWindowBase
{
public:
    MainWindowBase();
    virtual ~MainWindowBase();
    MainWindowBase(const MainWindowBase&) = delete;
    MainWindowBase& operator=(const MainWindowBase&) = delete;

    DataModel& dataModel() { return m_dataModel; }
    DataWidget& dataWidget() { return *m_dataWidget; }

private:
    DataModel m_dataModel;
    // Refers to the model: goes first.
    std::unique_ptr<DataWidget> m_dataWidget;
};
}    // namespace Revududu
