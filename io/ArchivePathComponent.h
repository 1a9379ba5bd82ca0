#pragma once

#include <string_view>

namespace Revududu
{
/// Whether a name can stand as one component of a path inside a collection archive, naming
/// the same file on every system: not empty, not "." or "..", and without "/", "\" or NUL.
inline bool isArchivePathComponent(std::string_view name)
{
    return !name.empty() && name != "." && name != ".." && name.find_first_of(std::string_view("/\\\0", 3)) == std::string_view::npos;
}
}    // namespace Revududu
