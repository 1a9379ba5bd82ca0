#pragma once

#include "platform/core/Log.h"

#include <string_view>

namespace Revududu::Log
{
/// Logs an error in `category`: the one shorthand every file uses for its failures, in place of
/// a wrapper of its own around log().
inline void error(std::string_view category, std::string_view text)
{
    log(Error, category, text);
}

/// Logs a warning in `category`; see error().
inline void warning(std::string_view category, std::string_view text)
{
    log(Warning, category, text);
}
}    // namespace Revududu::Log
