#pragma once

#include "platform/data/DataModel.h"
#include "platform/display/AnnotationModel.h"

#include <memory>

namespace Revududu
{
class DataWidget;

/// The host application's main window, as controllers reach it: the data model of the
/// application, which owns every element shown, the annotations drawn over the data, and the
/// data widget that shows the data model's tree.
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
    AnnotationModel& annotationModel() { return m_annotationModel; }
    DataWidget& dataWidget() { return *m_dataWidget; }

private:
    DataModel m_dataModel;
    // Annotations watch the data they show: they go before the data.
    AnnotationModel m_annotationModel;
    // Refers to the model: goes first.
    std::unique_ptr<DataWidget> m_dataWidget;
};
}    // namespace Revududu
