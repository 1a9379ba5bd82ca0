#pragma once

#include "platform/core/Properties.h"
#include "style/StyleSheet.h"

#include <array>
#include <string>
#include <string_view>
#include <unordered_map>
#include <vector>

/// The style-property vocabulary that style combination treats specially: the colour, alpha and
/// visibility families with their shorthands, the colour-valued names, the named colours, and
/// the sheet that lets an object's own attributes override its style.
namespace RivizedPlugin::StyleProperty
{
/// "color" or a name beginning with "color_".
bool isColorPropertyName(std::string_view name);
/// "alpha" or a name beginning with "alpha_".
bool isAlphaPropertyName(std::string_view name);
/// "visibility" or a name beginning with "visibility_".
bool isVisibilityPropertyName(std::string_view name);
/// A name whose value is a colour: the colour family and "specular_surface",
/// "ambient_surface", "diffuse_surface".
bool isColorValuedPropertyName(std::string_view name);

/// The names a declaration sets: for the shorthands "color", "alpha" and "visibility" the
/// shorthand itself and every part of its family, otherwise the name alone.
std::vector<std::string> propertyNamesToOverwrite(const std::string& name);
/// The names the shorthand sets, or null for a name that is no shorthand.
const std::vector<std::string>* shorthandNames(std::string_view name);

/// Red, green, blue and alpha in [0, 1].
using Rgba = std::array<double, 4>;
/// The 148 named colours of CSS Color Level 4, by lower-case name (opaque). Built on first use,
/// kept until the process ends; safe to read from any thread.
const std::unordered_map<std::string, Rgba>& namedColors();

/// A sheet of one rule, never matched, only applied: its declarations are
/// objectAttributesOverride() of the attributes.
StyleSheet createObjectAttributesOverrideStyle(const Revududu::Properties& attributes);
/// The declarations by which an object's own attributes override its style: its "color" and
/// "alpha" attributes as they are, and, when the attributes hold a numeric "outlineWidth",
/// "outline_width" with that width and "visibility_outline" true.
Revududu::Properties objectAttributesOverride(const Revududu::Properties& attributes);
}    // namespace RivizedPlugin::StyleProperty
