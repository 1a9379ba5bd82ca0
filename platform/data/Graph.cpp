/*
 * Keeps nodes in a map under numbers handed out by a counter that only grows, so a number is not
 * given twice. Each node owns the map of its edges, which refer to neighbours by number and so
 * stay valid when the graph is copied. Adding nodes or edges and bulk editing emit
 * signalDataChanged once the new state is in place.
 */
#include "platform/data/Graph.h"

#include <Eigen/Geometry>

namespace Revududu
{
Graph::Graph(std::string name)
    : Data(std::move(name))
{
}

Graph::Graph(const Graph& other)
    : Data(other)
    , m_directed(other.m_directed)
    , m_nodes(other.m_nodes)
    , m_nextNumber(other.m_nextNumber)
    , m_nodeFeatures(other.m_nodeFeatures)
    , m_edgeFeatures(other.m_edgeFeatures)
{
}

Graph::~Graph()
{
    // Must run here, while the nodes still exist and virtual calls still reach Graph.
    announceDeletion();
}

Geometry::AlignedBox Graph::bounds() const
{
    const Eigen::Affine3d toWorld(matrixToWorld());
    Geometry::AlignedBox box;
    for (const auto& [number, node] : m_nodes)
        box.addPoint(toWorld * node.info.position);
    return box;
}

int Graph::addNode(NodeInfo info)
{
    int number = m_nextNumber++;
    m_nodes[number].info = std::move(info);
    signalDataChanged.emitSignal();
    return number;
}

const Graph::Node* Graph::node(int number) const
{
    auto it = m_nodes.find(number);
    return it == m_nodes.end() ? nullptr : &it->second;
}

bool Graph::addEdge(int from, int to, std::optional<EdgeInfo> info)
{
    auto a = m_nodes.find(from);
    auto b = m_nodes.find(to);
    if (a == m_nodes.end() || b == m_nodes.end())
        return false;
    // The reverse edge takes a copy first, because the forward edge below moves the information
    // out. Connecting the same pair again overwrites its information.
    if (!m_directed)
        b->second.edges[from] = info;
    a->second.edges[to] = std::move(info);
    signalDataChanged.emitSignal();
    return true;
}

void Graph::forEachNode(const std::function<void(int, const NodeInfo&)>& visit) const
{
    for (const auto& [number, node] : m_nodes)
        visit(number, node.info);
}

void Graph::editEachNode(const std::function<void(int, NodeInfo&)>& edit)
{
    for (auto& [number, node] : m_nodes)
        edit(number, node.info);
    signalDataChanged.emitSignal();
}
}    // namespace Revududu
