/*
 * Checks that colormap presets and their names convert both ways, and that input outside the table
 * falls back instead of failing.
 */
#include "platform/display/GlColormap.h"

#include <gtest/gtest.h>

using namespace Revududu;

TEST(GlColormapTest, PresetNamesReadBackAndUnknownNamesGiveGrayscale)
{
    const std::vector<std::string> names = {"Grayscale", "Hot",    "Cool",    "Jet",   "Rainbow",
                                            "Viridis",   "Plasma", "Inferno", "Magma", "Turbo"};
    // The position in the table is the numeric value of the preset, so names must stand in enum
    // order; 10 is the first value past it.
    for (int i = 0; i < 10; ++i)
    {
        const auto preset = static_cast<GlColormap::Preset>(i);
        EXPECT_EQ(GlColormap::presetToString(preset), names[std::size_t(i)]);
        EXPECT_EQ(GlColormap::stringToPreset(names[std::size_t(i)]), preset);
    }
    EXPECT_EQ(GlColormap::presetToString(static_cast<GlColormap::Preset>(10)), "");
    EXPECT_EQ(GlColormap::stringToPreset("jet"), GlColormap::Preset::Grayscale);
    EXPECT_EQ(GlColormap::stringToPreset(""), GlColormap::Preset::Grayscale);
}
