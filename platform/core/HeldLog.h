#pragma once

#include "platform/core/Log.h"

#include <string>
#include <vector>

namespace Revududu
{
/// Holds what is logged while it lives, so that the last error of a step (a reader, a writer)
/// can become the one line that tells a user why the step failed; the messages are logged
/// again when it is released.
class HeldLog : public Log::Sink
{
public:
    HeldLog() { Log::pushSink(this); }
    ~HeldLog() override;
    HeldLog(const HeldLog&) = delete;
    HeldLog& operator=(const HeldLog&) = delete;

    void write(const Log::Message& message) override { m_messages.push_back(message); }

    /// Stops holding; logs the messages held, but for the last error when `keepLastError` is
    /// false, and returns that error's text ("" when none was logged).
    std::string release(bool keepLastError);

private:
    std::vector<Log::Message> m_messages;
    bool m_holding = true;
};
}    // namespace Revududu
