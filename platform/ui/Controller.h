#pragma once

#include "platform/core/SignalImpl.h"

#include <string>
#include <vector>

namespace Revududu
{
class ControllerDecorator;
class DataList;

/// A piece of the host's user interface that works on data: the host builds it, calls init()
/// once, shows it at one of its supported locations and tells it when the selected data change.
///
/// Not a widget itself: concrete controllers are also QWidgets. The host owns its controllers.
class Controller
{
public:
    /// Where the host may show a controller.
    enum Location : int
    {
        MainPanel = 1,
        SidePanel = 2,
        FloatingWindow = 3,
    };

    Controller() = default;
    virtual ~Controller();
    Controller(const Controller&) = delete;
    Controller& operator=(const Controller&) = delete;

    /// Builds the controller's content; the host calls it once, after construction.
    virtual void init() = 0;
    const std::string& title() const { return m_title; }
    void setTitle(std::string title) { m_title = std::move(title); }

    virtual void onSelectedDataChanged(const DataList& selected) {}
    virtual std::vector<Location> supportedLocations() const { return {MainPanel, SidePanel, FloatingWindow}; }
    /// Asks the host to close this controller (and the algorithm it works on).
    virtual void closeAlgorithm() { signalCloseRequested.emitSignal(); }

    /// The frame the host put around the controller, or null (not owned).
    ControllerDecorator* getDecorator() const { return m_decorator; }
    /// The host tells the controller its frame; null when it shows it without one.
    void setDecorator(ControllerDecorator* decorator) { m_decorator = decorator; }

    /// The host connects here to close the controller when it asks for it.
    Signal signalCloseRequested;

private:
    std::string m_title;
    ControllerDecorator* m_decorator = nullptr;
};
}    // namespace Revududu
