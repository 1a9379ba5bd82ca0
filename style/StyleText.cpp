#include "style/StyleText.h"

#include <cerrno>
#include <charconv>
#include <clocale>
#include <cstdlib>
#include <locale.h>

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

std::optional<LeadingNumber> leadingNumber(std::string_view text)
{
    // Style texts are written with a full stop whatever locale the host application set (Qt
    // sets the user's); strtod alone would read "0.5" as 0 under a German locale.
    static const locale_t cLocale = newlocale(LC_ALL_MASK, "C", locale_t(nullptr));
    const std::string terminated(text);
    char* end = nullptr;
    errno = 0;
    const double value = strtod_l(terminated.c_str(), &end, cLocale);
    if (end == terminated.c_str() || errno == ERANGE)
        return std::nullopt;
    return LeadingNumber{value, std::size_t(end - terminated.c_str())};
}

std::optional<std::array<int, 4>> hexColorBytes(std::string_view text)
{
    if (text.empty() || text.front() != '#' || (text.size() != 7 && text.size() != 9))
        return std::nullopt;
    std::array<int, 4> bytes = {0, 0, 0, 255};
    for (std::size_t i = 0; 1 + 2 * i < text.size(); ++i)
    {
        const char* first = text.data() + 1 + 2 * i;
        const auto [end, error] = std::from_chars(first, first + 2, bytes[i], 16);
        // from_chars would also take a sign; only two digits make a byte.
        if (error != std::errc() || end != first + 2 || *first == '-' || *first == '+')
            return std::nullopt;
    }
    return bytes;
}

std::string_view withoutEnclosingParentheses(std::string_view text)
{
    text = trimmed(text);
    if (text.size() >= 2 && text.front() == '(' && text.back() == ')')
        text = text.substr(1, text.size() - 2);
    return trimmed(text);
}
}    // namespace RivizedPlugin::StyleText
