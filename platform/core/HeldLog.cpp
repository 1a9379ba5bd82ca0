#include "platform/core/HeldLog.h"

#include <algorithm>

namespace Revududu
{
namespace
{
bool isHeldError(const Log::Message& message)
{
    return message.level >= Log::Error;
}
}    // namespace

HeldLog::~HeldLog()
{
    // A log that cannot show the messages now (memory has run out, say) must not end the
    // process on the way.
    if (m_holding)
        try
        {
            release();
        }
        catch (...)
        {
        }
}

std::string HeldLog::firstError() const
{
    const auto first = std::find_if(m_messages.begin(), m_messages.end(), isHeldError);
    return first == m_messages.end() ? std::string() : first->text;
}

std::string HeldLog::lastError() const
{
    const auto last = std::find_if(m_messages.rbegin(), m_messages.rend(), isHeldError);
    return last == m_messages.rend() ? std::string() : last->text;
}

void HeldLog::release()
{
    stopHolding();
    for (const Log::Message& message : m_messages)
        Log::log(message.level, message.category, message.text);
    m_messages.clear();
}

void HeldLog::discard()
{
    stopHolding();
    m_messages.clear();
}

void HeldLog::stopHolding()
{
    if (m_holding)
        Log::popSink(this);
    m_holding = false;
}
}    // namespace Revududu
