#pragma once

#include "platform/core/Log.h"

#include <string_view>

namespace Revududu::detail
{
/// The log category of collection deformations and their application.
inline constexpr std::string_view ascDeformationCategory = "RivizedPlugin.ASCDeformation";

/// Logs the text that `text()` builds, in the category of collection deformations, building it
/// only when the log accepts the level.
template <class Text>
void logASCDeformation(int level, Text&& text)
{
    if (Log::g_globalLevel <= level && Log::isAccepted(level, ascDeformationCategory))
        Log::log(level, ascDeformationCategory, text());
}
}    // namespace Revududu::detail
