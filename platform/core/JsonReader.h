#pragma once

#include "platform/core/Expected.h"
#include "platform/core/PropertiesBinary.h"

#include <nlohmann/json.hpp>

#include <string>
#include <string_view>

namespace Revududu::JsonReader
{
/// The deepest nesting of arrays and objects that parse() accepts: enough for every property
/// tree that PropertiesIO writes (each of the PropertiesBinary::maxDepth levels of sub-trees
/// takes the "@children" array and the sub-tree's object, the root its object, and a parameter's
/// "@meta" three more), so that whatever is written is read back.
constexpr int maximumNesting = 2 * PropertiesBinary::maxDepth + 4;

/// The value of a JSON text (members in the order of the text), or why the text is refused, in
/// one line: it is no JSON (with the line and column), holds text that is not UTF-8 or a number
/// too large for a double, or nests arrays and objects deeper than maximumNesting. Nothing is
/// thrown and the refused text is never built up as a value.
Utils::Expected<nlohmann::ordered_json, std::string> parse(std::string_view text);
}    // namespace Revududu::JsonReader
