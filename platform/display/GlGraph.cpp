#include "platform/display/GlGraph.h"

#include "platform/data/Graph.h"
#include "platform/display/GlGraphDisplayOptions.h"

namespace Revududu
{
GlGraph::GlGraph(const Graph* graph)
    : m_graph(graph)
{
}

GlGraph::~GlGraph() = default;

void GlGraph::setGraph(const Graph* graph)
{
    m_graph = graph;
    recordWrite();
}

const GlGraph::DisplayOptions* GlGraph::displayOptions() const
{
    return m_graph ? m_graph->components().get<DisplayOptions>() : nullptr;
}

Geometry::AlignedBox GlGraph::bounds() const
{
    return m_graph ? m_graph->bounds() : Geometry::AlignedBox();
}

std::string GlGraph::typeName() const
{
    return "GlGraph";
}
}    // namespace Revududu
