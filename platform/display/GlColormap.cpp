/*
 * Converts colour map presets to their names and back through one table.
 */
#include "platform/display/GlColormap.h"

#include <array>
#include <string_view>

namespace Revududu
{
namespace
{
// Indexed by the enumerator's value, so the order must match Preset: entry 3 is "Jet", as
// Preset::Jet is 3.
constexpr std::array<std::string_view, 10> presetNames = {"Grayscale", "Hot",     "Cool",    "Jet",   "Rainbow",
                                                          "Viridis",   "Plasma",  "Inferno", "Magma", "Turbo"};
}

std::string GlColormap::presetToString(Preset preset)
{
    const int index = static_cast<int>(preset);
    return index >= 0 && index < int(presetNames.size()) ? std::string(presetNames[index]) : std::string();
}

GlColormap::Preset GlColormap::stringToPreset(const std::string& name)
{
    for (std::size_t i = 0; i < presetNames.size(); ++i)
        if (presetNames[i] == name)
            return static_cast<Preset>(i);
    // Callers cannot tell an unknown name from "Grayscale".
    return Preset::Grayscale;
}
}    // namespace Revududu
