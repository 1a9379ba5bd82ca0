#include "platform/core/String.h"

#include "platform/core/Utf8.h"

#include <algorithm>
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

namespace
{
char32_t codePoint(std::string_view character)
{
    const auto lead = static_cast<unsigned char>(character[0]);
    if (character.size() == 1)
        return lead;
    char32_t point = lead & (0xff >> (character.size() + 1));
    for (std::size_t i = 1; i < character.size(); ++i)
        point = (point << 6) | (static_cast<unsigned char>(character[i]) & 0x3f);
    return point;
}

/// Whether a terminal would act on the character instead of showing it, or show the text
/// around it otherwise than it is: a C1 control (U+009B starts an escape sequence as ESC [
/// does), a line or paragraph separator, or a control that reorders bidirectional text.
bool isActedOn(char32_t point)
{
    return (point >= 0x80 && point <= 0x9f) || point == 0x2028 || point == 0x2029 || point == 0x061c ||
           point == 0x200e || point == 0x200f || (point >= 0x202a && point <= 0x202e) ||
           (point >= 0x2066 && point <= 0x2069);
}

/// Calls `piece` with the text as escapedControlCharacters() writes it, one character or
/// escape at a time.
template <class Piece>
void forEachPrintedPiece(std::string_view text, Piece&& piece)
{
    char escape[8];
    while (!text.empty())
    {
        const std::size_t length = Utf8::characterLength(text);
        const auto byte = static_cast<unsigned char>(text[0]);
        if (text[0] == '\n')
            piece(std::string_view("\\n"));
        else if (text[0] == '\r')
            piece(std::string_view("\\r"));
        else if (length == 0 || byte < 0x20 || byte == 0x7f)
            piece(std::string_view(escape, std::size_t(std::snprintf(escape, sizeof escape, "\\x%02x", byte))));
        else if (const char32_t point = codePoint(text.substr(0, length)); isActedOn(point))
            piece(std::string_view(escape,
                                   std::size_t(std::snprintf(escape, sizeof escape, "\\u%04x", unsigned(point)))));
        else
            piece(text.substr(0, length));
        text.remove_prefix(std::max<std::size_t>(length, 1));
    }
}
}    // namespace

std::string escapedControlCharacters(std::string_view text)
{
    std::string escaped;
    escaped.reserve(text.size());
    forEachPrintedPiece(text, [&escaped](std::string_view piece) { escaped.append(piece); });
    return escaped;
}

std::string_view firstCharacters(std::string_view text, std::size_t bytes)
{
    if (text.size() <= bytes)
        return text;
    // Back from the first byte left out to the start of its character.
    while (bytes > 0 && (static_cast<unsigned char>(text[bytes]) & 0xc0) == 0x80)
        --bytes;
    return text.substr(0, bytes);
}

std::string shortenedName(std::string_view name)
{
    if (name.size() <= nameLengthLimit)
        return std::string(name);
    return std::string(firstCharacters(name, nameLengthLimit)) + "…";
}

namespace
{
/// Whether the byte may be part of a word: a letter, a digit or a byte of a UTF-8 character
/// beyond ASCII.
bool isWordByte(char c)
{
    const auto byte = static_cast<unsigned char>(c);
    return (c >= 'a' && c <= 'z') || (c >= 'A' && c <= 'Z') || (c >= '0' && c <= '9') || byte >= 0x80;
}

/// The text with every quoted name in it cut as shortenedName() cuts a name. A name is quoted
/// from a double quote that no word byte comes before to the next one that no word byte comes
/// after, so that a name holding double quotes between its letters stays one.
std::string withNamesShortened(std::string_view text)
{
    std::string result;
    std::size_t copied = 0;
    for (std::size_t at = 0; at < text.size(); ++at)
    {
        if (text[at] != '"' || (at > 0 && isWordByte(text[at - 1])))
            continue;
        std::size_t close = at + 1;
        while (close < text.size() && (text[close] != '"' || (close + 1 < text.size() && isWordByte(text[close + 1]))))
            ++close;
        if (close == text.size())
            break;
        const std::string_view name = text.substr(at + 1, close - at - 1);
        if (name.size() > nameLengthLimit)
        {
            result.append(text.substr(copied, at + 1 - copied)).append(shortenedName(name));
            copied = close;
        }
        at = close;
    }
    if (copied == 0)
        return std::string(text);
    return result.append(text.substr(copied));
}
}    // namespace

std::string printableLine(std::string_view line, std::size_t limit)
{
    const std::string text = withNamesShortened(line);
    std::size_t printed = 0;
    forEachPrintedPiece(text, [&printed](std::string_view piece) { printed += piece.size(); });
    if (printed <= limit)
        return escapedControlCharacters(text);
    // The start names what the line is about and the end gives the cause: the middle goes, and
    // the marker that says so takes its room from them (as long as it can be: at most all of
    // the text is cut).
    const auto marker = [](std::size_t cut) { return "…(" + groupedCount(cut) + " bytes cut)…"; };
    const std::size_t kept = limit - std::min(limit, marker(printed).size());
    const std::size_t headRoom = kept / 2;
    const std::size_t tailRoom = kept - headRoom;
    std::string head;
    std::string tail;
    std::size_t at = 0;
    forEachPrintedPiece(text, [&](std::string_view piece) {
        if (at + piece.size() <= headRoom && head.size() == at)
            head.append(piece);
        else if (at >= printed - tailRoom)
            tail.append(piece);
        at += piece.size();
    });
    return head + marker(printed - head.size() - tail.size()) + tail;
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
