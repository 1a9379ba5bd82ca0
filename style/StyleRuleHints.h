#pragma once

#include "platform/core/Properties.h"

#include <string>

namespace RivizedPlugin::detail
{
/// Replaces the attributes of one declaration by the property editor's hints for its style
/// property, and sets its parameter type where the property has one:
/// - colours ("color", "color_...", "specular_surface", "ambient_surface",
///   "diffuse_surface"): "type" = "reduced"; a colour type when the value is 3 or 4 numbers;
/// - alphas ("alpha", "alpha_...") and "tube_end_t" with an unsigned number: a 0 to 1 slider;
/// - visibilities ("visibility", "visibility_...") with a flag value: a flag;
/// - "shininess_surface" with an unsigned number: a 1 to 256 slider;
/// - "material_mode" and "colormap": a choice among their values.
/// A signed number is a relative change and gets no slider; every other declaration gets no
/// attributes at all.
void setEditorHints(Revududu::Properties& declarations, const std::string& name);
}    // namespace RivizedPlugin::detail
