#pragma once

#include "platform/core/Log.h"

#include <string_view>

namespace Revududu::detail
{
/// The log category of collection deformations and their application.
inline constexpr std::string_view ascDeformationCategory = "RivizedPlugin.ASCDeformation";
/// The log category of applying collection deformations to images.
inline constexpr std::string_view applyASCDeformationCategory = "RivizedPlugin.ApplyASCDeformation";

/// Logs the text that `text()` builds in `category`, building it only when the log accepts the
/// level.
template <class Text>
void logLazily(std::string_view category, int level, Text&& text)
{
    if (Log::g_globalLevel <= level && Log::isAccepted(level, category))
        Log::log(level, category, text());
}

/// Logs in the category of collection deformations; see logLazily().
template <class Text>
void logASCDeformation(int level, Text&& text)
{
    logLazily(ascDeformationCategory, level, text);
}

/// Logs in the category of applying collection deformations to images; see logLazily().
template <class Text>
void logApplyASCDeformation(int level, Text&& text)
{
    logLazily(applyASCDeformationCategory, level, text);
}
}    // namespace Revududu::detail
