#include "platform/display/DisplayHost.h"

#include "platform/algo/DataDisplayHandler.h"
#include "platform/algo/DataDisplayHandlerFactory.h"
#include "platform/display/View.h"

#include <algorithm>

namespace Revududu::GUI
{
DisplayHost::DisplayHost()
{
    for (const std::string& id : DataDisplayHandlerFactory::ids())
        if (std::unique_ptr<DataDisplayHandler> handler = DataDisplayHandlerFactory::create(id))
            m_handlers.push_back({id, std::move(handler)});
}

DisplayHost::~DisplayHost()
{
    // Handlers take their objects out of the views as they go, so the views must still be
    // there; a handler that asks the host anything meanwhile finds no handlers.
    std::vector<Handler> handlers = std::move(m_handlers);
    m_handlers.clear();
    handlers.clear();
    for (View* view : m_views)
        view->m_host = nullptr;
}

DataDisplayHandler* DisplayHost::handlerFor(const Data* data) const
{
    if (!data)
        return nullptr;
    for (const Handler& entry : m_handlers)
        if (entry.handler->handlesType(data))
            return entry.handler.get();
    return nullptr;
}

bool DisplayHost::showData(Data* data, View& view)
{
    DataDisplayHandler* handler = handlerFor(data);
    if (!handler || !handler->canBeShownInView(data, view))
        return false;
    handler->show(data, view);
    return true;
}

bool DisplayHost::hideData(const Data* data, View& view)
{
    DataDisplayHandler* handler = handlerFor(data);
    if (!handler)
        return false;
    // Handlers take the element they hide as changeable; hiding changes nothing in it.
    handler->hide(const_cast<Data*>(data), view);
    return true;
}

void DisplayHost::attach(View& view)
{
    m_views.push_back(&view);
}

void DisplayHost::viewDeleted(View& view)
{
    m_views.erase(std::remove(m_views.begin(), m_views.end(), &view), m_views.end());
    for (const Handler& entry : m_handlers)
        entry.handler->onViewDeleted(view);
}
}    // namespace Revududu::GUI
