#pragma once

#include "platform/core/Log.h"

#include <string>
#include <vector>

namespace Revududu
{
/// Holds what is logged while it lives, so that the errors of a step (a reader, a writer) can
/// become the one line that tells a user why the step failed: the caller then discards what
/// was held, or else releases it to the log. Holds the messages of every thread, as the log's
/// sinks do.
class HeldLog : public Log::Sink
{
public:
    HeldLog() { Log::pushSink(this); }
    /// A step that throws still has its messages shown.
    ~HeldLog() override;
    HeldLog(const HeldLog&) = delete;
    HeldLog& operator=(const HeldLog&) = delete;

    void write(const Log::Message& message) override { m_messages.push_back(message); }

    /// The text of the first error held, the cause that later errors follow from; "" when none.
    std::string firstError() const;
    /// The text of the last error held, a step's own word on why it failed; "" when none.
    std::string lastError() const;

    /// Stops holding and logs the messages held.
    void release();
    /// Stops holding and logs nothing: for a failure whose reason is told in one line instead.
    void discard();

private:
    void stopHolding();

    std::vector<Log::Message> m_messages;
    bool m_holding = true;
};
}    // namespace Revududu
