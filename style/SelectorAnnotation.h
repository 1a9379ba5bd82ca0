#pragma once

#include <optional>
#include <string>
#include <vector>

namespace RivizedPlugin
{
/// One annotation of a selector alternative, written "@name(arg, arg, ...)": its name and its
/// arguments in written order, each trimmed of white space. The style language itself gives
/// annotations no meaning; readers of selectors interpret them.
struct SelectorAnnotation
{
    std::string name;
    std::vector<std::string> arguments;

    /// Each argument read as a signed 32-bit decimal integer; nothing for one that is not.
    std::vector<std::optional<int>> argsAsInts() const;
};
}    // namespace RivizedPlugin
