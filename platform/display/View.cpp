/*
 * Ties a view to its display host: it attaches itself when built, forwards show and hide requests,
 * and reports its deletion before its GL view is destroyed.
 */
#include "platform/display/View.h"

#include "platform/display/DisplayHost.h"
#include "platform/display/GlView.h"

namespace Revududu::GUI
{
View::View(DisplayHost& host, std::unique_ptr<GlView> glView)
    : m_host(&host)
    , m_glView(std::move(glView))
{
    m_host->attach(*this);
}

View::~View()
{
    if (m_host)
        m_host->viewDeleted(*this);
}

bool View::showData(Data* data)
{
    return m_host && m_host->showData(data, *this);
}

bool View::hideData(const Data* data)
{
    return m_host && m_host->hideData(data, *this);
}
}    // namespace Revududu::GUI
