/*
 * Diverts log messages into a list for the lifetime of an object. The constructor saves the global
 * level before changing it, and the destructor puts it back, so nested captures must end in
 * reverse order. One mutex guards the list.
 */
#include "platform/core/ScopedLogCapture.h"

namespace Revududu
{
ScopedLogCapture::ScopedLogCapture()
    : m_previousGlobalLevel(Log::g_globalLevel)
{
    // A capture wants to see everything, debug messages included.
    Log::g_globalLevel = Log::Debug;
    Log::pushSink(this);
}

ScopedLogCapture::~ScopedLogCapture()
{
    Log::popSink(this);
    Log::g_globalLevel = m_previousGlobalLevel;
}

void ScopedLogCapture::write(const Log::Message& message)
{
    std::lock_guard lock(m_mutex);
    m_messages.push_back(message);
}

std::vector<Log::Message> ScopedLogCapture::messages() const
{
    std::lock_guard lock(m_mutex);
    // The copy is made under the lock, so the caller can walk it while others log.
    return m_messages;
}

std::vector<Log::Message> ScopedLogCapture::messages(int level) const
{
    std::lock_guard lock(m_mutex);
    std::vector<Log::Message> result;
    for (const auto& m : m_messages)
        if (m.level == level)
            result.push_back(m);
    return result;
}

void ScopedLogCapture::clear()
{
    std::lock_guard lock(m_mutex);
    m_messages.clear();
}
}    // namespace Revududu
