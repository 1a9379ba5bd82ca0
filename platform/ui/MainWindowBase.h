#pragma once

#include "platform/data/DataModel.h"
#include "platform/display/AnnotationModel.h"

#include <QPointer>

#include <memory>

class QObject;

namespace Revududu
{
class AlgorithmController;
class DataWidget;
class DefaultControllerDecorator;

/// The host application's main window, as controllers reach it: the data model of the
/// application, which owns every element shown, the annotations drawn over the data, and the
/// data widget that shows the data model's tree, and controllers that others hand it to show.
///
/// The stand-in opens no window: it holds a real data model and a data widget over it, and
/// records the controller it was asked to show.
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

    /// Shows an algorithm's controller in a side panel in place of the one shown before, in
    /// the host's usual frame (a DefaultControllerDecorator of the window's, which the
    /// controller may adjust), after building its content (init()); null shows none. The
    /// window does not own the controller; it forgets a controller that is destroyed.
    void showAlgorithmController(AlgorithmController* controller);
    /// The controller shown, or null.
    AlgorithmController* shownAlgorithmController() const;

private:
    DataModel m_dataModel;
    // Annotations watch the data they show: they go before the data.
    AnnotationModel m_annotationModel;
    // Refers to the model: goes first.
    std::unique_ptr<DataWidget> m_dataWidget;
    AlgorithmController* m_shownController = nullptr;
    /// The shown controller as a Qt object, to learn of its destruction.
    QPointer<QObject> m_shownControllerObject;
    std::unique_ptr<DefaultControllerDecorator> m_frame;
};
}    // namespace Revududu
