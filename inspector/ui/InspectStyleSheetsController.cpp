/*
 * Wires the inspector's list model and widget into a panel and turns their change signals into
 * redraws. Construction only sets the layout; init() then builds the model, the widget that refers
 * to it, and the connections. Changes reach updateDisplay() from the widget as well as directly
 * from the display options.
 */
#include "inspector/ui/InspectStyleSheetsController.h"

#include "display/ASCDisplayOptions.h"
#include "platform/ui/DisplayWidget.h"
#include "inspector/InspectStyleSheetsAlgorithm.h"
#include "inspector/ui/StyleSheetListModel.h"
#include "inspector/ui/StyleSheetsWidget.h"

#include <QVBoxLayout>

namespace RivizedPlugin
{
InspectStyleSheetsController::InspectStyleSheetsController(InspectStyleSheetsAlgorithm* algorithm)
    : Revududu::AlgorithmController(algorithm)
    , m_inspector(algorithm)
{
    setLayout(new QVBoxLayout);
}

InspectStyleSheetsController::~InspectStyleSheetsController() = default;

void InspectStyleSheetsController::init()
{
    // The connections are made through the SignalReceiver base of this object, which is both a
    // widget and a controller.
    const auto* receiver = static_cast<const Revududu::SignalReceiver*>(this);
    // Model and widget take this panel as parent, so Qt deletes them with it.
    auto* model = new detail::StyleSheetListModel(*m_inspector, this);
    auto* widget = new detail::StyleSheetsWidget(*model, this);
    widget->signalChanged.connect(receiver, [this] { updateDisplay(); });
    layout()->addWidget(widget);
    m_inspector->displayOptions().signalParametersChanged.connect(receiver, [this] { updateDisplay(); });
}

void InspectStyleSheetsController::updateDisplay()
{
    // Without a display there is nothing to redraw, and the call does nothing.
    if (Revududu::DisplayWidget* display = displayWidget())
        display->update();
}
}    // namespace RivizedPlugin
