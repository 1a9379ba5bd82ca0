/*
 * Compares and copies the four display settings through their accessors, leaving the link to the
 * image set out of both.
 */
#include "platform/display/DisplayOptions2d.h"

namespace Revududu
{
DisplayOptions2d::DisplayOptions2d(const Data* data)
    : m_data(data)
{
}

DisplayOptions2d::~DisplayOptions2d() = default;

bool DisplayOptions2d::operator==(const DisplayOptions2d& other) const
{
    return window() == other.window() && level() == other.level() && opacity() == other.opacity() &&
           colormap() == other.colormap();
}

// Settings are written one after another, so an observer may see a mix of old and new values.
void DisplayOptions2d::takeSettingsFrom(const DisplayOptions2d& other)
{
    if (&other == this)
        return;
    setWindow(other.window());
    setLevel(other.level());
    setOpacity(other.opacity());
    setColormap(other.colormap());
}
}    // namespace Revududu
