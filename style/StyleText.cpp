#include "style/StyleText.h"

#include <charconv>

namespace RivizedPlugin::StyleText
{
std::optional<int> toInt32(std::string_view text)
{
    text = trimmed(text);
    int value = 0;
    // from_chars takes an optional "-" but no "+" and no blanks, and reports overflow.
    const auto [end, error] = std::from_chars(text.data(), text.data() + text.size(), value, 10);
    if (error != std::errc() || end != text.data() + text.size() || text.empty())
        return std::nullopt;
    return value;
}
}    // namespace RivizedPlugin::StyleText
