/*
 * Converts annotation arguments to integers, one entry per argument, so positions are kept: "3",
 * "x" gives 3, nothing.
 */
#include "style/SelectorAnnotation.h"

#include "style/StyleText.h"

namespace RivizedPlugin
{
std::vector<std::optional<int>> SelectorAnnotation::argsAsInts() const
{
    std::vector<std::optional<int>> values;
    values.reserve(arguments.size());
    for (const std::string& argument : arguments)
        values.push_back(StyleText::toInt32(argument));
    return values;
}
}    // namespace RivizedPlugin
