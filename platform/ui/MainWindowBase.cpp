/*
 * Shows one controller at a time in a frame the window owns, without owning the controller. A
 * change detaches the old controller before its frame is destroyed, then builds the new
 * controller's content before giving it the new frame.
 */
#include "platform/ui/MainWindowBase.h"

#include "platform/ui/AlgorithmController.h"
#include "platform/ui/DataWidget.h"
#include "platform/ui/DefaultControllerDecorator.h"

#include <QObject>

namespace Revududu
{
MainWindowBase::MainWindowBase()
    : m_dataWidget(std::make_unique<DataWidget>(m_dataModel))
{
}

MainWindowBase::~MainWindowBase()
{
    // A controller can outlive the window, but the frame cannot, so it is detached here.
    if (AlgorithmController* shown = shownAlgorithmController())
        shown->setDecorator(nullptr);
}

void MainWindowBase::showAlgorithmController(AlgorithmController* controller)
{
    if (AlgorithmController* previous = shownAlgorithmController())
        previous->setDecorator(nullptr);
    m_shownController = controller;
    m_shownControllerObject = dynamic_cast<QObject*>(controller);
    // A new frame each time, so settings made by the previous controller do not carry over.
    m_frame = std::make_unique<DefaultControllerDecorator>();
    if (!controller)
        return;
    controller->init();
    controller->setDecorator(m_frame.get());
}

AlgorithmController* MainWindowBase::shownAlgorithmController() const
{
    // Controllers are widgets: one that is not a Qt object could not be shown at all.
    return m_shownControllerObject ? m_shownController : nullptr;
}
}    // namespace Revududu
