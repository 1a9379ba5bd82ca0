#pragma once

#include <memory>
#include <string>
#include <vector>

namespace Revududu
{
class Data;
class DataDisplayHandler;

namespace GUI
{
class View;

/// What the host does to show data in views: it holds one display handler per identifier
/// registered with DataDisplayHandlerFactory when it was made (in registration order) and
/// routes every request synchronously to the first handler that handles the element's type.
///
/// - showData: the handler is asked whether the element fits the view, and then to show it;
/// - hideData: the handler hides it;
/// - a view being destroyed: every handler is told (onViewDeleted).
///
/// Handlers are destroyed with the host, before it lets go of its views. Not copyable; one
/// thread (the user-interface thread).
class DisplayHost
{
public:
    /// A handler with the identifier it was registered under.
    struct Handler
    {
        std::string id;
        std::unique_ptr<DataDisplayHandler> handler;
    };

    DisplayHost();
    DisplayHost(const DisplayHost&) = delete;
    DisplayHost& operator=(const DisplayHost&) = delete;
    ~DisplayHost();

    /// The handlers in registration order; identifiers whose creator made none are left out.
    const std::vector<Handler>& handlers() const { return m_handlers; }
    /// The first handler that handles the element's type, or null.
    DataDisplayHandler* handlerFor(const Data* data) const;

    /// Shows the element in the view when its handler accepts the view; false otherwise.
    bool showData(Data* data, View& view);
    /// Hides the element in the view through its handler; false when it has none.
    bool hideData(const Data* data, View& view);

private:
    friend class View;
    void attach(View& view);
    void viewDeleted(View& view);

    std::vector<Handler> m_handlers;
    std::vector<View*> m_views;
};
}    // namespace GUI
}    // namespace Revududu
