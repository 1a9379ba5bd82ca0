#pragma once

#include "platform/core/String.h"

#include <optional>
#include <string_view>

namespace RivizedPlugin::StyleText
{
// The style language's white space is the host's: the six characters of String::isWhitespace.
using Revududu::String::isWhitespace;
using Revududu::String::trimmed;

/// The white-space-trimmed text read as a base-10 signed 32-bit integer: an optional leading
/// "-", digits only, nothing else, no overflow; nothing otherwise.
std::optional<int> toInt32(std::string_view text);
}    // namespace RivizedPlugin::StyleText
