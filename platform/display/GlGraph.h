#pragma once

#include "platform/display/GlObject.h"

namespace Revududu
{
class Graph;

/// The host's GL object that draws a graph: nodes as points, edges as lines, node features as
/// circles or colours. It reads how from the GlGraph::DisplayOptions component of the graph it
/// draws (platform/display/GlGraphDisplayOptions.h), so those settings stay with the graph and
/// every GL object drawing that graph sees them.
///
/// The graph is not owned and must outlive the object, or be replaced with setGraph() first.
class GlGraph : public GlObject
{
public:
    class DisplayOptions;

    explicit GlGraph(const Graph* graph);
    ~GlGraph() override;

    const Graph* graph() const { return m_graph; }
    void setGraph(const Graph* graph);
    /// The display options the graph carries, or null when it carries none (the defaults are
    /// drawn then) or there is no graph.
    const DisplayOptions* displayOptions() const;

    /// The graph's world bounds.
    Geometry::AlignedBox bounds() const override;
    std::string typeName() const override;
    void drawProjected(ProjectionCanvas& canvas) const override;

private:
    const Graph* m_graph;
};
}    // namespace Revududu
