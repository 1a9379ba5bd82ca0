#pragma once

namespace Revududu
{
/// The host's GL object that draws a graph (nodes as points, edges as lines, node features as
/// circles or colours). It reads its settings from the GlGraph::DisplayOptions component of
/// the graph it draws (platform/display/GlGraphDisplayOptions.h), which is usable without any
/// GL; the drawing itself belongs to the GL display.
class GlGraph
{
public:
    class DisplayOptions;
};
}    // namespace Revududu
