#pragma once

#include <string>
#include <string_view>

namespace Revududu::JsonString
{
/// Appends `text` to `out` as a JSON string, quoted and escaped as nlohmann's dump() writes it
/// (the quote, the backslash and control bytes escaped, "\u001f" in lower case; other bytes as
/// they are), so that what is written byte for byte matches it. False, with `out` holding part of
/// it, when the text is not well-formed UTF-8, which a JSON text cannot hold.
bool append(std::string& out, std::string_view text);
}    // namespace Revududu::JsonString
