#pragma once

#include "platform/core/Log.h"

#include <string_view>

namespace Revududu::detail
{
/// The log category of collection deformations and their application.
inline constexpr std::string_view ascDeformationCategory = "RivizedPlugin.ASCDeformation";
/// The log category of applying collection deformations to images.
inline constexpr std::string_view applyASCDeformationCategory = "RivizedPlugin.ApplyASCDeformation";
}    // namespace Revududu::detail
