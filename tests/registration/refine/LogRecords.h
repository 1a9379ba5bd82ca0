#pragma once

#include "platform/core/ScopedLogCapture.h"

#include <ostream>
#include <string>
#include <vector>

// The refinement tests compare whole logs, level and text, so that a missing, extra or reworded
// message shows up as one readable difference.
namespace Revududu::Testing
{
struct LogRecord
{
    int level;
    std::string text;
    bool operator==(const LogRecord&) const = default;
};

inline std::ostream& operator<<(std::ostream& out, const LogRecord& r)
{
    return out << "{" << r.level << ", \"" << r.text << "\"}";
}

/// The records logged in `category` ("" for the uncategorised ones), in order.
inline std::vector<LogRecord> logRecords(const ScopedLogCapture& log, const std::string& category)
{
    std::vector<LogRecord> records;
    for (const Log::Message& m : log.messages())
        if (m.category == category)
            records.push_back({m.level, m.text});
    return records;
}
}    // namespace Revududu::Testing
