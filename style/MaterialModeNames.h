#pragma once

#include "platform/display/GlMesh.h"
#include "platform/display/GlPointCloud.h"

#include <array>
#include <cstddef>
#include <optional>
#include <string_view>

namespace RivizedPlugin
{
/// The texts by which style sheets name the material modes of meshes and of point clouds
/// ("material_mode"): the one table for everything that writes or reads them, the styling of
/// the GL objects, the display parameters coupled to the "Default Values" sheet and the
/// editor's choices. Each table follows its host enumeration's values, and the two differ:
/// Color comes before Texture for meshes, after it for point clouds.
///
/// A text names a mode only as written here. The styling takes the text as the sheet has it,
/// so "Color" draws as Uniform; the read-back of the display parameters lower-cases it first.
template <class Mode>
struct MaterialModeNames;

template <>
struct MaterialModeNames<Revududu::GlMesh::MaterialMode>
{
    static constexpr std::array<std::string_view, 6> texts = {"uniform", "color",      "texture",
                                                              "shader",  "face_label", "vertex_label"};
};

template <>
struct MaterialModeNames<Revududu::GlPointCloud::MaterialMode>
{
    static constexpr std::array<std::string_view, 4> texts = {"uniform", "texture", "color", "label"};
};

/// The text of a mode; the empty text for a value that names none.
template <class Mode>
constexpr std::string_view materialModeName(Mode mode)
{
    constexpr auto& texts = MaterialModeNames<Mode>::texts;
    const int index = static_cast<int>(mode);
    return index >= 0 && std::size_t(index) < texts.size() ? texts[std::size_t(index)] : std::string_view();
}

/// The mode the text names, compared byte for byte; nothing for any other text.
template <class Mode>
constexpr std::optional<Mode> materialModeNamed(std::string_view text)
{
    constexpr auto& texts = MaterialModeNames<Mode>::texts;
    for (std::size_t i = 0; i < texts.size(); ++i)
        if (texts[i] == text)
            return static_cast<Mode>(i);
    return std::nullopt;
}
}    // namespace RivizedPlugin
