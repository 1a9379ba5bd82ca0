#pragma once

#include <array>
#include <optional>
#include <ostream>
#include <string_view>

namespace RivizedPlugin
{
/// The kinds of content a structure stores, one keyed store each; the text forms name them in
/// selectors, file metadata and the user interface. The numeric order is not the order of the
/// stores in a structure. Final follows the eight kinds and names no store.
enum class ContentType : int
{
    Meshes = 0,
    PointClouds = 1,
    Keypoints = 2,
    Splines = 3,
    Images = 4,
    Planes = 5,
    Graphs = 6,
    Deformations = 7,
    Final = 8,
};

namespace detail
{
inline constexpr std::array<std::string_view, 9> contentTypeTexts = {
    "Meshes", "PointClouds", "Keypoints", "Splines", "Images", "Planes", "Graphs", "Deformations", "Final"};
}

/// The text form of a kind; empty for a value outside the enumeration.
inline constexpr std::string_view toString(ContentType type)
{
    const int index = static_cast<int>(type);
    return index >= 0 && index < int(detail::contentTypeTexts.size()) ? detail::contentTypeTexts[index] : std::string_view();
}

/// The kind whose text form equals the text exactly (case-sensitive, no trimming).
inline std::optional<ContentType> fromString(std::string_view text)
{
    for (std::size_t i = 0; i < detail::contentTypeTexts.size(); ++i)
        if (detail::contentTypeTexts[i] == text)
            return static_cast<ContentType>(i);
    return std::nullopt;
}

/// Writes the text form; nothing for a value outside the enumeration.
inline std::ostream& operator<<(std::ostream& stream, ContentType type)
{
    return stream << toString(type);
}
}    // namespace RivizedPlugin
