#pragma once

#include <string>

namespace Revududu
{
/// The host's colour maps that turn a scalar feature into a colour. Only the choice of map is
/// here so far; drawing with it belongs to the GL display.
class GlColormap
{
public:
    /// The built-in colour maps, in the host's preset order.
    enum class Preset : int
    {
        Grayscale = 0,
        Hot = 1,
        Cool = 2,
        Jet = 3,
        Rainbow = 4,
        Viridis = 5,
        Plasma = 6,
        Inferno = 7,
        Magma = 8,
        Turbo = 9,
    };

    /// The preset's name as users see and style sheets write it ("Grayscale", "Jet", ...); the
    /// empty text for a value outside the enumeration.
    static std::string presetToString(Preset preset);
    /// The preset of that name (exact, case-sensitive); Grayscale for any other text.
    static Preset stringToPreset(const std::string& name);
};
}    // namespace Revududu
