/*
 * Exercises a tree built from dotted keys, in which each node holds the full key prefix down to
 * its level. Keys with a common beginning share nodes, and a key that doesn't start with the
 * root's part gets none. Further tests cover the deletion signal, the refusal of nodes of another
 * type, and cutting off a branch as a tree of its own. The key registry serves as a large sample,
 * counted level by level.
 */
#include "model/KeyRegistry.h"
#include "model/KeyTree.h"

#include <gtest/gtest.h>

#include <functional>
#include <memory>

using namespace Revududu;

namespace
{
// Lists child keys in the order in which the tree returns them, so comparisons check order as well
// as content. A null child shows up as text instead of crashing the test.
std::vector<std::string> childValues(const KeyTree& tree, KeyNode* node)
{
    std::vector<std::string> values;
    for (KeyNode* child : tree.children(node))
        values.push_back(child ? child->value() : "<null>");
    return values;
}

// A node type other than KeyNode, needed to show that KeyTree refuses it both as a child and as a
// parent.
class OtherNode : public TypedNode<std::string>
{
public:
    Node* clone() const override { return new OtherNode; }
    Geometry::AlignedBox bounds(const Eigen::Matrix4d&) const override { return {}; }
    std::string typeName() const override { return "OtherNode"; }
};
}    // namespace

TEST(KeyTreeTest, KeyPartsAreCumulativePrefixes)
{
    using Parts = std::vector<std::string>;
    EXPECT_EQ(KeyTree::keyParts("Revududu.Spine.Vertebra", '.'),
              (Parts{"Revududu", "Revududu.Spine", "Revududu.Spine.Vertebra"}));
    // An empty key still yields one part, the empty string, not an empty list.
    EXPECT_EQ(KeyTree::keyParts("", '.'), Parts{""});
    EXPECT_EQ(KeyTree::keyParts("Liver", '.'), Parts{"Liver"});
    // Nothing stands between the two dots, so the second prefix ends in a dot.
    EXPECT_EQ(KeyTree::keyParts("a..b", '.'), (Parts{"a", "a.", "a..b"}));
}

TEST(KeyTreeTest, LastKeyPartIsTheTextAfterTheLastDot)
{
    EXPECT_EQ(KeyTree::lastKeyPart("Revududu.Spine.Vertebra.LeftPedicle"), "LeftPedicle");
    EXPECT_EQ(KeyTree::lastKeyPart("Liver"), "Liver");
    EXPECT_EQ(KeyTree::lastKeyPart(""), "");
    EXPECT_EQ(KeyTree::lastKeyPart("Revududu.Spine."), "") << "a trailing dot leaves an empty last part";
    EXPECT_EQ(KeyTree::lastKeyPart(".Spine"), "Spine");
}

TEST(KeyTreeTest, SharedPrefixesShareNodes)
{
    KeyTree tree;
    tree.constructFromKeys({"Revududu.A.B", "Revududu.A.C", "Revududu.A.B"});
    ASSERT_NE(tree.root(), nullptr);
    EXPECT_EQ(tree.root()->value(), "Revududu");
    EXPECT_EQ(childValues(tree, tree.root()), std::vector<std::string>{"Revududu.A"});
    KeyNode* a = tree.findNode("Revududu.A");
    EXPECT_EQ(childValues(tree, a), (std::vector<std::string>{"Revududu.A.B", "Revududu.A.C"}));
    EXPECT_EQ(tree.parent(a), tree.root());
    // The keys need Revududu, Revududu.A, Revududu.A.B and Revududu.A.C; the repeated key adds no
    // node.
    EXPECT_EQ(tree.nodeCount(), 4);
}

TEST(KeyTreeTest, ItsNodesAreStillThereWhenItsDeletionIsAnnounced)
{
    auto tree = std::make_unique<KeyTree>();
    tree->constructFromKeys({"Revududu.A.B"});
    int nodesSeen = -1;
    int announcements = 0;
    tree->signalDeleted.connect([&](const Data* gone) {
        ++announcements;
        // The signal passes the base type Data, so the cast succeeds only while the KeyTree part
        // still exists. If a base destructor made the announcement, nodesSeen would stay at -1.
        if (const auto* whole = dynamic_cast<const KeyTree*>(gone))
            nodesSeen = whole->nodeCount();
    });
    tree.reset();
    EXPECT_EQ(announcements, 1);
    EXPECT_EQ(nodesSeen, 3);
}

// An empty or foreign key is skipped; the keys after it still get their nodes.
TEST(KeyTreeTest, EmptyAndForeignKeysAreSkippedWithoutLosingLaterKeys)
{
    KeyTree tree;
    tree.constructFromKeys({"", "Revududu.A", "Other.B", "Revududu.C"});
    ASSERT_NE(tree.root(), nullptr);
    EXPECT_EQ(tree.root()->value(), "Revududu");
    EXPECT_EQ(childValues(tree, tree.root()), (std::vector<std::string>{"Revududu.A", "Revududu.C"}));
    EXPECT_EQ(tree.findNode("Other.B"), nullptr);
}

TEST(KeyTreeTest, RegistryGivesOneNodePerStandardKey)
{
    KeyTree tree;
    tree.constructFromKeys(KeyRegistry::getRegistry());
    ASSERT_NE(tree.root(), nullptr);
    // Equals the sum of the level counts below: 1 + 33 + 61 + 50 + 11 = 156.
    EXPECT_EQ(tree.nodeCount(), 156);
    std::vector<int> perLevel;
    std::function<void(KeyNode*, std::size_t)> count = [&](KeyNode* node, std::size_t level) {
        if (perLevel.size() <= level)
            perLevel.resize(level + 1);
        ++perLevel[level];
        for (KeyNode* child : tree.children(node))
            count(child, level + 1);
    };
    count(tree.root(), 0);
    EXPECT_EQ(perLevel, (std::vector<int>{1, 33, 61, 50, 11}));

    EXPECT_EQ(tree.findNode("Revududu"), tree.root());
    ASSERT_NE(tree.findNode("Revududu.Spine.Vertebra"), nullptr);
    EXPECT_EQ(tree.findNode("Revududu.Spine.Vertebra")->value(), "Revududu.Spine.Vertebra");
    EXPECT_EQ(tree.findNode("Revududu.Spine.Tail"), nullptr);
    EXPECT_EQ(tree.findNode("Other"), nullptr);
    EXPECT_EQ(KeyTree().findNode("Revududu"), nullptr);
}

TEST(KeyTreeTest, ForeignNodesAreRefusedAndStayWithTheCaller)
{
    KeyTree tree;
    tree.constructFromKeys({"Revududu.A"});
    std::unique_ptr<Node> other = std::make_unique<OtherNode>();
    // std::move only casts; addNode takes the pointer over only when it accepts the node, so after
    // a refusal other still owns it.
    EXPECT_EQ(tree.addNode(std::move(other), tree.root()), nullptr);
    EXPECT_NE(other, nullptr);
    std::unique_ptr<Node> key = std::make_unique<KeyNode>("Revududu.B");
    OtherNode foreignParent;
    EXPECT_EQ(tree.addNode(std::move(key), &foreignParent), nullptr);
    EXPECT_NE(key, nullptr);
}

TEST(KeyTreeTest, CloneIsALoneNodeAndDetachKeepsAKeyTree)
{
    KeyTree tree;
    tree.constructFromKeys({"Revududu.A.B", "Revududu.A.C"});
    KeyNode* a = tree.findNode("Revududu.A");
    // clone returns a raw pointer that the caller must delete, hence the unique_ptr.
    std::unique_ptr<KeyNode> copy(a->clone());
    EXPECT_EQ(copy->value(), "Revududu.A");
    EXPECT_EQ(copy->typeName(), "KeyNode");
    EXPECT_FALSE(copy->bounds(Eigen::Matrix4d::Identity()).isValid());

    // Detaching takes the node with its whole subtree into a new tree of the same type, which the
    // caller owns. Of the four nodes three leave, and only the root stays.
    std::unique_ptr<Tree> branch = tree.detachNode(a);
    auto* keys = dynamic_cast<KeyTree*>(branch.get());
    ASSERT_NE(keys, nullptr);
    EXPECT_EQ(keys->root()->value(), "Revududu.A");
    EXPECT_EQ(childValues(*keys, keys->root()), (std::vector<std::string>{"Revududu.A.B", "Revududu.A.C"}));
    EXPECT_TRUE(tree.children(tree.root()).empty());
    EXPECT_EQ(tree.nodeCount(), 1);
}
