/*
 * Registers the option groups and compares two components by their written configurations, so a
 * setting takes part in equality only if it is registered.
 */
#include "platform/display/GlGraphDisplayOptions.h"

namespace Revududu
{
GlGraph::DisplayOptions::DisplayOptions()
{
    registerParameter(&featureCircleOptions);
    registerParameter(&generalOptions);
    registerParameter(&featureColorMapOptions);
}

bool GlGraph::DisplayOptions::operator==(const DisplayOptions& other) const
{
    Properties mine;
    Properties theirs;
    configuration(&mine);
    other.configuration(&theirs);
    return mine == theirs;
}
}    // namespace Revududu
