/*
 * Checks that copying a graph duplicates its nodes, edges, feature names and properties, so that
 * editing the copy leaves the original alone.
 */
#include "platform/data/Graph.h"

#include <gtest/gtest.h>

using namespace Revududu;

TEST(GraphTest, CopyDuplicatesNodesEdgesAndFeatures)
{
    Graph g("vessels");
    Properties nodeProperties;
    nodeProperties.setParam("label", std::string("root"));
    int a = g.addNode({{0, 0, 0}, 1.0, {0.5}, nodeProperties});
    int b = g.addNode({{1, 0, 0}, 2.0, {}, {}});
    ASSERT_TRUE(g.addEdge(a, b, Graph::EdgeInfo{{3.0}}));
    // Node 99 does not exist, so the edge is refused.
    EXPECT_FALSE(g.addEdge(a, 99));
    g.nodeFeatures().push_back({"thickness"});

    Graph copy(g);
    ASSERT_EQ(copy.nodeCount(), 2);
    ASSERT_NE(copy.node(b), nullptr);
    // The edge was added from a to b and is looked up from b; at would throw if b had no entry for
    // a.
    ASSERT_TRUE(copy.node(b)->edges.at(a).has_value()) << "undirected edges are kept on both nodes";
    EXPECT_EQ(copy.node(b)->edges.at(a)->features, std::vector<double>{3.0});
    EXPECT_EQ(copy.nodeFeatures(), g.nodeFeatures());
    EXPECT_EQ(copy.node(a)->info.radius, 1.0);
    EXPECT_EQ(copy.node(a)->info.features, std::vector<double>{0.5});
    EXPECT_EQ(copy.node(a)->info.properties, nodeProperties);

    // The x values 0 and 1 become 10 and 11 in the copy, hence the bound of 10 below.
    copy.editEachNode([](int, Graph::NodeInfo& info) { info.position.x() += 10; });
    EXPECT_EQ(g.node(a)->info.position, Eigen::Vector3d(0, 0, 0));
    std::vector<int> order;
    copy.forEachNode([&](int number, const Graph::NodeInfo& info) {
        order.push_back(number);
        EXPECT_GE(info.position.x(), 10);
    });
    EXPECT_EQ(order, (std::vector<int>{a, b}));
}
