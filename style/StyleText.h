#pragma once

#include "platform/core/String.h"

#include <array>
#include <cstddef>
#include <optional>
#include <string>
#include <string_view>

namespace RivizedPlugin::StyleText
{
// The style language's white space is the host's: the six characters of String::isWhitespace.
using Revududu::String::isWhitespace;
using Revududu::String::trimmed;

/// The white-space-trimmed text read as a base-10 signed 32-bit integer: an optional leading
/// "-", digits only, nothing else, no overflow; nothing otherwise.
std::optional<int> toInt32(std::string_view text);

/// A number read from the start of the text as the C library's strtod reads it (leading white
/// space, sign, decimal or hexadecimal, exponent, "inf", "nan"), in the C locale whatever the
/// process locale is. Gives the value and the count of characters used; nothing when no
/// number starts the text or it is out of the range of a double.
struct LeadingNumber
{
    double value;
    std::size_t length;
};
std::optional<LeadingNumber> leadingNumber(std::string_view text);

/// The bytes of "#rrggbb" or "#rrggbbaa" (hexadecimal digits of either case), alpha 255 when
/// absent; nothing for any other text.
std::optional<std::array<int, 4>> hexColorBytes(std::string_view text);

/// The trimmed text without one pair of enclosing parentheses, trimmed again.
std::string_view withoutEnclosingParentheses(std::string_view text);
}    // namespace RivizedPlugin::StyleText
