/*
 * Draws a graph's edges as line segments on a projection canvas, styled by the options component
 * the graph carries or by defaults. The graph is read afresh at each draw, so nothing is cached
 * here. Without a graph, the bounds are a default box and drawing does nothing.
 */
#include "platform/display/GlGraph.h"
#include "platform/display/GlGraphDisplayOptions.h"
#include "platform/display/ProjectionCanvas.h"
#include <Eigen/Geometry>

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

void GlGraph::drawProjected(ProjectionCanvas& canvas) const
{
    if (!visible() || !m_graph)
        return;
    const DisplayOptions* options = displayOptions();
    // Must outlive the reference below, which binds to it when the graph has no options.
    const DisplayOptions::GeneralOptions defaults;
    const DisplayOptions::GeneralOptions& general = options ? options->generalOptions.value() : defaults;
    if (!general.showLines.value())
        return;
    // Node positions go through the graph's own matrix first, then this object's.
    const Eigen::Affine3d toWorld(matrix() * m_graph->matrixToWorld());
    std::vector<ProjectionRasterCpu::Segment> segments;
    m_graph->forEachNode([&](int n, const Graph::NodeInfo& info) {
        for (const auto& [other, edge] : m_graph->node(n)->edges)
        {
            // An undirected edge between 2 and 5 is added at node 2 and skipped at node 5. A
            // missing neighbour is skipped as well.
            const Graph::Node* neighbour = m_graph->node(other);
            // Each edge of an undirected graph once.
            if (neighbour && (m_graph->isDirected() || other > n))
                segments.emplace_back(toWorld * info.position, toWorld * neighbour->info.position);
        }
    });
    const Eigen::Vector4d color = general.lineColor.value();
    canvas.drawLines(segments, general.lineWidth.value(), color.head<3>().cast<float>(), color[3]);
}
}    // namespace Revududu
