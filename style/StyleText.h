#pragma once

#include <optional>
#include <string_view>

namespace RivizedPlugin::StyleText
{
/// True for the six white-space characters of the style language: blank, tab, form feed,
/// vertical tab, carriage return and line feed.
bool isWhitespace(char c);

/// The text without white space at either end.
std::string_view trimmed(std::string_view text);

/// The white-space-trimmed text read as a base-10 signed 32-bit integer: an optional leading
/// "-", digits only, nothing else, no overflow; nothing otherwise.
std::optional<int> toInt32(std::string_view text);
}    // namespace RivizedPlugin::StyleText
