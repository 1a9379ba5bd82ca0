#pragma once

#include <string>
#include <string_view>

namespace Revududu::String
{
/// A copy of `text` with every occurrence of `from` replaced by `to`, scanning left to right
/// without rescanning replaced text. An empty `from` replaces nothing.
std::string replaceAllCopy(std::string_view text, std::string_view from, std::string_view to);
}    // namespace Revududu::String
