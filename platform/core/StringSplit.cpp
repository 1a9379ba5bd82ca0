/*
 * Scans a text from left to right for the separator and copies what lies between matches into
 * strings. The split and the unsplit path both end in one local function that trims, filters and
 * stores a piece, so the options act alike on each.
 */
#include "platform/core/StringSplit.h"

namespace Revududu::String
{
namespace
{
std::string_view trimmed(std::string_view piece)
{
    constexpr std::string_view blanks = " \t\f\v\r\n";
    const std::size_t first = piece.find_first_not_of(blanks);
    if (first == std::string_view::npos)
        return {};
    return piece.substr(first, piece.find_last_not_of(blanks) - first + 1);
}
}    // namespace

std::vector<std::string> split(std::string_view text, std::string_view separator, SplitOptions options)
{
    std::vector<std::string> pieces;
    auto keep = [&](std::string_view piece) {
        // Trimming goes first, so a piece of blanks counts as empty for SkipEmpty.
        if (options.test(Trim))
            piece = trimmed(piece);
        if (!piece.empty() || !options.test(SkipEmpty))
            pieces.emplace_back(piece);
    };
    // An empty separator would be found at `start` again and again without moving it on, and the
    // loop would not end.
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
    // For "a,b," `start` is 4 here, the text's size, where substr still gives the empty last
    // piece.
    keep(text.substr(start));
    return pieces;
}
}    // namespace Revududu::String
