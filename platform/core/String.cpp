#include "platform/core/String.h"

#include <cstdio>

namespace Revududu::String
{
std::string replaceAllCopy(std::string_view text, std::string_view from, std::string_view to)
{
    if (from.empty())
        return std::string(text);
    std::string result;
    result.reserve(text.size());
    std::size_t start = 0;
    for (std::size_t hit = text.find(from); hit != std::string_view::npos; hit = text.find(from, start))
    {
        result.append(text.substr(start, hit - start));
        result.append(to);
        start = hit + from.size();
    }
    result.append(text.substr(start));
    return result;
}

std::string toLowerCopy(std::string_view text)
{
    std::string result(text);
    for (char& c : result)
        if (c >= 'A' && c <= 'Z')
            c = char(c - 'A' + 'a');
    return result;
}

bool iContains(std::string_view text, std::string_view part)
{
    return toLowerCopy(text).find(toLowerCopy(part)) != std::string::npos;
}

bool iEndsWith(std::string_view text, std::string_view suffix)
{
    return text.size() >= suffix.size() && toLowerCopy(text.substr(text.size() - suffix.size())) == toLowerCopy(suffix);
}

std::string_view trimmed(std::string_view text)
{
    while (!text.empty() && isWhitespace(text.front()))
        text.remove_prefix(1);
    while (!text.empty() && isWhitespace(text.back()))
        text.remove_suffix(1);
    return text;
}

std::string escapedControlCharacters(std::string_view text)
{
    std::string escaped;
    escaped.reserve(text.size());
    for (const char c : text)
    {
        const auto byte = static_cast<unsigned char>(c);
        if (c == '\n')
            escaped += "\\n";
        else if (c == '\r')
            escaped += "\\r";
        else if (byte < 0x20 || byte == 0x7f)
        {
            char escape[5];
            std::snprintf(escape, sizeof escape, "\\x%02x", byte);
            escaped += escape;
        }
        else
            escaped += c;
    }
    return escaped;
}

std::string join(const std::vector<std::string>& items, std::string_view separator)
{
    std::string result;
    for (std::size_t i = 0; i < items.size(); ++i)
    {
        if (i > 0)
            result.append(separator);
        result.append(items[i]);
    }
    return result;
}

std::string joinedWithAnd(const std::vector<std::string>& items)
{
    if (items.size() < 2)
        return items.empty() ? std::string() : items.front();
    return join(std::vector<std::string>(items.begin(), items.end() - 1), ", ") + " and " + items.back();
}

std::string groupedCount(std::uint64_t count)
{
    const std::string digits = std::to_string(count);
    std::string grouped;
    for (std::size_t i = 0; i < digits.size(); ++i)
    {
        if (i > 0 && (digits.size() - i) % 3 == 0)
            grouped += ',';
        grouped += digits[i];
    }
    return grouped;
}

std::string joinFirstNamed(const std::vector<std::string>& items, std::string_view separator)
{
    if (items.size() <= namedInLongLists)
        return join(items, separator);
    const std::vector<std::string> named(items.begin(), items.begin() + std::ptrdiff_t(namedInLongLists));
    return join(named, separator) + " and " + groupedCount(items.size() - namedInLongLists) + " more";
}

std::string joinedWithAndFirstNamed(const std::vector<std::string>& items)
{
    return items.size() <= namedInLongLists ? joinedWithAnd(items) : joinFirstNamed(items);
}

std::vector<std::string> split(std::string_view text, std::string_view separator, SplitOptions options)
{
    std::vector<std::string> pieces;
    auto keep = [&](std::string_view piece) {
        if (options.test(Trim))
            piece = trimmed(piece);
        if (!piece.empty() || !options.test(SkipEmpty))
            pieces.emplace_back(piece);
    };
    if (separator.empty())
    {
        keep(text);
        return pieces;
    }
    std::size_t start = 0;
    for (std::size_t hit = text.find(separator); hit != std::string_view::npos; hit = text.find(separator, start))
    {
        keep(text.substr(start, hit - start));
        start = hit + separator.size();
    }
    keep(text.substr(start));
    return pieces;
}
}    // namespace Revududu::String
