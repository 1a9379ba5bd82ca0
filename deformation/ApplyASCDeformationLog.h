#pragma once

#include "platform/core/Log.h"

#include <string_view>

namespace Revududu::detail
{
/// The log category of applying collection deformations to images.
inline constexpr std::string_view applyASCDeformationCategory = "RivizedPlugin.ApplyASCDeformation";

/// Logs the text that `text()` builds in the category of applying collection deformations to
/// images, building it only when the log accepts the level.
template <class Text>
void logApplyASCDeformation(int level, Text&& text)
{
    if (Log::g_globalLevel <= level && Log::isAccepted(level, applyASCDeformationCategory))
        Log::log(level, applyASCDeformationCategory, text());
}
}    // namespace Revududu::detail
