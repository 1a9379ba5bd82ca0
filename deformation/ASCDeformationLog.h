#pragma once

#include "platform/core/Log.h"

#include <string_view>

namespace Revududu::detail
{
/// The log category of collection deformations and their application.
inline constexpr std::string_view ascDeformationCategory = "RivizedPlugin.ASCDeformation";
/// The log category of applying collection deformations to images.
inline constexpr std::string_view applyASCDeformationCategory = "RivizedPlugin.ApplyASCDeformation";

/// Logs in the category of collection deformations; see Log::logLazily().
template <class Text>
void logASCDeformation(int level, Text&& text)
{
    Log::logLazily(level, ascDeformationCategory, text);
}

/// Logs in the category of applying collection deformations to images; see Log::logLazily().
template <class Text>
void logApplyASCDeformation(int level, Text&& text)
{
    Log::logLazily(level, applyASCDeformationCategory, text);
}
}    // namespace Revududu::detail
