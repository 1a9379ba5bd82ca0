#pragma once

#include "platform/core/Flags.h"

#include <cstddef>
#include <cstdint>
#include <string>
#include <string_view>
#include <vector>

namespace Revududu::String
{
/// A copy of `text` with every occurrence of `from` replaced by `to`, scanning left to right
/// without rescanning replaced text. An empty `from` replaces nothing.
std::string replaceAllCopy(std::string_view text, std::string_view from, std::string_view to);

/// One of the six white-space characters " \t\n\v\f\r" (the C locale's, whatever the locale).
constexpr bool isWhitespace(char c)
{
    return c == ' ' || c == '\t' || c == '\n' || c == '\v' || c == '\f' || c == '\r';
}

/// A copy of `text` with the letters A to Z turned into a to z; every other byte stays (the C
/// locale's rule, whatever the locale).
std::string toLowerCopy(std::string_view text);

/// Whether `text` contains `part`, comparing the letters A to Z and a to z alike.
bool iContains(std::string_view text, std::string_view part);

/// Whether `text` ends with `suffix`, comparing the letters A to Z and a to z alike.
bool iEndsWith(std::string_view text, std::string_view suffix);

/// The text without leading and trailing white space.
std::string_view trimmed(std::string_view text);
/// The text as one line of a terminal shows it, acting on nothing: each character that would
/// break the line or change how a terminal shows what follows it is written as an escape, and
/// every other character stays. "\n" and "\r" for the line breaks; "\x" and two hexadecimal
/// digits for the other C0 controls and DEL ("\x00", "\x1b") and for each byte that is no part
/// of a UTF-8 character ("\xff"); "\u" and four for the C1 controls (U+0080 to U+009F,
/// "\u009b"), the line and paragraph separators (U+2028, U+2029) and the controls of
/// bidirectional text (U+061C, U+200E, U+200F, U+202A to U+202E, U+2066 to U+2069: "\u202e").
std::string escapedControlCharacters(std::string_view text);

/// The longest start of `text` of at most `bytes` bytes that cuts no UTF-8 character in two (a
/// cut one would show as escapes of its bytes).
std::string_view firstCharacters(std::string_view text, std::size_t bytes);

/// How many bytes of a name a line shows; see shortenedName().
constexpr std::size_t nameLengthLimit = 100;
/// The name as a line names it: a name of more than nameLengthLimit bytes is cut to as many
/// of its first characters as fit in them, followed by "…", so that a name of megabytes read
/// from a file gives a line of a screen's width.
std::string shortenedName(std::string_view name);

/// How many bytes a line the host prints takes at most, without its end; see printableLine().
constexpr std::size_t lineLengthLimit = 4096;
/// The whole line (its prefix, "rivized-host: " or "[warning] IO: ", included) as the host prints
/// it: every name quoted in it (between double quotes, from one that no letter or digit comes
/// before to the next that none comes after) cut as shortenedName() cuts a name, and then
/// written as escapedControlCharacters() writes it, of a line that is longer than `limit`
/// bytes so written only its start and its end, of about as many bytes each, around
/// "…(<groupedCount> bytes cut)…", marker and all within the limit: whatever a file holds,
/// every line the host prints stays one and short.
std::string printableLine(std::string_view line, std::size_t limit = lineLengthLimit);

/// The items in order with `separator` between neighbours; an empty list gives an empty text,
/// and empty items keep their place ("" and "" joined with "-" give "-").
std::string join(const std::vector<std::string>& items, std::string_view separator);
/// The items as a message lists them: "a", "a and b", "a, b and c"; an empty list gives an empty
/// text.
std::string joinedWithAnd(const std::vector<std::string>& items);

/// How many items of a long list a message names before it counts the rest, so that a file of
/// 100,000 unread parts gives a few lines, not 100,000.
constexpr std::size_t namedInLongLists = 5;
/// The count in decimal, its digits grouped by three with commas: "99,995".
std::string groupedCount(std::uint64_t count);
/// The items joined by `separator`, of a list longer than namedInLongLists only the first ones and
/// then " and <groupedCount> more".
std::string joinFirstNamed(const std::vector<std::string>& items, std::string_view separator = ", ");
/// The items as a message lists them (joinedWithAnd()), of a list longer than
/// namedInLongLists only the first ones and then " and <groupedCount> more": a hundred thousand
/// items make one line.
std::string joinedWithAndFirstNamed(const std::vector<std::string>& items);
/// For a message of one line per item: calls `named` with each of the first namedInLongLists
/// items, then, of a longer list, `more` once with the groupedCount of the rest.
template <class Named, class More>
void forFirstNamed(const std::vector<std::string>& items, Named&& named, More&& more)
{
    for (std::size_t i = 0; i < items.size() && i < namedInLongLists; ++i)
        named(items[i]);
    if (items.size() > namedInLongLists)
        more(groupedCount(items.size() - namedInLongLists));
}
enum SplitOption : std::uint32_t
{
    /// Pieces that are empty (after trimming, when Trim is set) are dropped.
    SkipEmpty = 1,
    /// The six white-space characters " \t\f\v\r\n" are removed from both ends of every piece.
    Trim = 2,
};
using SplitOptions = Flags<SplitOption>;

/// The pieces of `text` between occurrences of `separator`, in order. Without options every
/// piece is kept, empty ones too: n separators give n + 1 pieces, so an empty text gives one
/// empty piece. An empty separator does not split.
std::vector<std::string> split(std::string_view text, std::string_view separator, SplitOptions options = {});
}    // namespace Revududu::String
