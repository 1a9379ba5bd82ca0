#include "platform/core/HeldLog.h"

#include <algorithm>

namespace Revududu
{
HeldLog::~HeldLog()
{
    // A step that throws still has its messages shown; a log that cannot show them then (memory
    // has run out, say) must not end the process on the way.
    if (m_holding)
        try
        {
            release(true);
        }
        catch (...)
        {
        }
}

std::string HeldLog::release(bool keepLastError)
{
    Log::popSink(this);
    m_holding = false;
    std::string lastError;
    auto last = std::find_if(m_messages.rbegin(), m_messages.rend(),
                             [](const Log::Message& m) { return m.level >= Log::Error; });
    if (last != m_messages.rend())
        lastError = last->text;
    for (auto it = m_messages.begin(); it != m_messages.end(); ++it)
        if (keepLastError || last == m_messages.rend() || &*it != &*last)
            Log::log(it->level, it->category, it->text);
    m_messages.clear();
    return lastError;
}
}    // namespace Revududu
