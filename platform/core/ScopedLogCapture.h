#pragma once

#include "platform/core/Log.h"

#include <mutex>
#include <vector>

namespace Revududu
{
/// Collects every accepted log message while it lives, instead of printing it. Captures nest:
/// the innermost one receives the messages. Meant for tests that assert on exact messages.
class ScopedLogCapture : public Log::Sink
{
public:
    ScopedLogCapture();
    ~ScopedLogCapture() override;
    ScopedLogCapture(const ScopedLogCapture&) = delete;
    ScopedLogCapture& operator=(const ScopedLogCapture&) = delete;

    void write(const Log::Message& message) override;

    std::vector<Log::Message> messages() const;
    /// Messages of exactly this level.
    std::vector<Log::Message> messages(int level) const;
    void clear();

private:
    mutable std::mutex m_mutex;
    std::vector<Log::Message> m_messages;
    int m_previousGlobalLevel;
};
}    // namespace Revududu
