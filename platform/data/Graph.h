#pragma once

#include "platform/core/Properties.h"
#include "platform/data/Data.h"

#include <Eigen/Core>

#include <functional>
#include <map>
#include <optional>
#include <string>
#include <vector>

namespace Revududu
{
/// A graph of nodes placed in its local frame (millimetres), with optional information on each
/// edge; vessel trees and centre lines are graphs. Nodes are kept by number, in number order.
/// matrix() maps the local frame to world (matrixConvention() 1). A copy is independent.
class Graph : public Data
{
public:
    /// Names a numeric feature that nodes or edges carry, by its position in their lists.
    struct FeatureDescriptor
    {
        std::string name;
        bool operator==(const FeatureDescriptor&) const = default;
    };

    struct NodeInfo
    {
        Eigen::Vector3d position = Eigen::Vector3d::Zero();
        double radius = 0.0;
        std::vector<double> features;
        Properties properties;
    };

    struct EdgeInfo
    {
        std::vector<double> features;
    };

    struct Node
    {
        NodeInfo info;
        /// The neighbours, by node number, each with the edge's information if it has any.
        std::map<int, std::optional<EdgeInfo>> edges;
    };

    explicit Graph(std::string name = "");
    Graph(const Graph& other);
    ~Graph() override;

    DataKind kind() const override { return DataKind::Graph; }
    int matrixConvention() const override { return 1; }
    Geometry::AlignedBox bounds() const override;

    bool isDirected() const { return m_directed; }
    void setDirected(bool directed) { m_directed = directed; }

    int nodeCount() const { return int(m_nodes.size()); }
    /// Adds a node under the next free number and returns the number.
    int addNode(NodeInfo info);
    const Node* node(int number) const;
    /// Connects two existing nodes (both ways unless the graph is directed); false otherwise.
    bool addEdge(int from, int to, std::optional<EdgeInfo> info = std::nullopt);

    /// Visits the nodes in number order.
    void forEachNode(const std::function<void(int, const NodeInfo&)>& visit) const;
    void editEachNode(const std::function<void(int, NodeInfo&)>& edit);

    std::vector<FeatureDescriptor>& nodeFeatures() { return m_nodeFeatures; }
    const std::vector<FeatureDescriptor>& nodeFeatures() const { return m_nodeFeatures; }
    std::vector<FeatureDescriptor>& edgeFeatures() { return m_edgeFeatures; }
    const std::vector<FeatureDescriptor>& edgeFeatures() const { return m_edgeFeatures; }

private:
    bool m_directed = false;
    std::map<int, Node> m_nodes;
    int m_nextNumber = 0;
    std::vector<FeatureDescriptor> m_nodeFeatures;
    std::vector<FeatureDescriptor> m_edgeFeatures;
};
}    // namespace Revududu
