#pragma once

#include <string>
#include <string_view>
#include <vector>

namespace Revududu::String
{
/// A copy of `text` with every occurrence of `from` replaced by `to`, scanning left to right
/// without rescanning replaced text. An empty `from` replaces nothing.
std::string replaceAllCopy(std::string_view text, std::string_view from, std::string_view to);

/// One of the six white-space characters " \t\n\v\f\r" (the C locale's, whatever the locale).
constexpr bool isWhitespace(char c)
{
    return c == ' ' || c == '\t' || c == '\n' || c == '\v' || c == '\f' || c == '\r';
}

/// The text without leading and trailing white space.
std::string_view trimmed(std::string_view text);
/// The items in order with `separator` between neighbours; an empty list gives an empty text,
/// and empty items keep their place ("" and "" joined with "-" give "-").
std::string join(const std::vector<std::string>& items, std::string_view separator);
}    // namespace Revududu::String
