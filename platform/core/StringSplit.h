#pragma once

#include "platform/core/Flags.h"

#include <string>
#include <string_view>
#include <vector>

namespace Revududu::String
{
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
