#pragma once

#include "platform/core/ScopedLogCapture.h"

#include <string>
#include <vector>

namespace Revududu::Testing
{
/// The texts of the captured messages of that level, in the order they were logged.
inline std::vector<std::string> loggedTexts(const ScopedLogCapture& log, int level)
{
    std::vector<std::string> texts;
    for (const Log::Message& m : log.messages(level))
        texts.push_back(m.text);
    return texts;
}
}    // namespace Revududu::Testing
