#pragma once

#include "platform/core/Configurable.h"
#include "platform/core/SignalReceiver.h"
#include "platform/data/OwningDataList.h"
#include "platform/ui/Controller.h"

#include <functional>

namespace Revududu
{
class Algorithm;
class DisplayWidget;
class MainWindowBase;

/// The controller of one algorithm: the host creates it for an algorithm it created (through
/// FactoryRegistry::createAlgorithmController) and owns both; the controller refers to the
/// algorithm and never deletes it.
///
/// What the algorithm computes goes to the host through the output receiver the host installs
/// (its data model); without a receiver the output is destroyed. The host also tells the
/// controller the main window and the display widget it works in (not owned; none until the
/// host sets them).
class AlgorithmController : public Controller, public Configurable, public SignalReceiver
{
public:
    using OutputReceiver = std::function<void(OwningDataList)>;

    explicit AlgorithmController(Algorithm* algorithm);
    ~AlgorithmController() override;

    Algorithm* algorithm() const { return m_algorithm; }
    void setOutputReceiver(OutputReceiver receiver) { m_outputReceiver = std::move(receiver); }
    DisplayWidget* displayWidget() const { return m_displayWidget; }
    void setDisplayWidget(DisplayWidget* display) { m_displayWidget = display; }
    MainWindowBase* mainWindow() const { return m_mainWindow; }
    void setMainWindow(MainWindowBase* window) { m_mainWindow = window; }

protected:
    /// Hands the output to the host's receiver.
    void deliverOutput(OwningDataList output);

private:
    Algorithm* m_algorithm;
    OutputReceiver m_outputReceiver;
    DisplayWidget* m_displayWidget = nullptr;
    MainWindowBase* m_mainWindow = nullptr;
};
}    // namespace Revududu
