#pragma once

#include "platform/data/Data.h"
#include "platform/data/Node.h"

#include <memory>
#include <unordered_map>
#include <vector>

namespace Revududu
{
/// A host data element holding a tree of nodes with one root. The tree owns its nodes; the
/// node pointers it hands out are borrowed and stay valid until the node leaves the tree.
class Tree : public Data
{
public:
    Tree();
    ~Tree() override;

    DataKind kind() const override { return DataKind::Tree; }
    virtual std::string typeName() const = 0;

    /// Takes the node in under `parent` (after its existing children), or as the root when
    /// `parent` is null, and returns it. Refused (null, and the node stays with the caller) when
    /// `parent` is not a node of this tree, or when a root is asked for and the tree has one.
    virtual Node* addNode(std::unique_ptr<Node>&& node, Node* parent);
    /// Moves the subtree at `node` into a new tree of this tree's type.
    virtual std::unique_ptr<Tree> detachNode(Node* node) = 0;
    /// Moves the subtree at `node` into `target`: under `target`'s root, or as its root when it
    /// has none. Nothing happens when `node` is not a node of this tree.
    void detachNode(Tree& target, Node* node);

    Node* root() const { return m_root; }
    /// The children in the order they were added.
    std::vector<Node*> children(Node* node) const;
    Node* parent(Node* node) const;
    int nodeCount() const { return int(m_nodes.size()); }

private:
    struct Place
    {
        std::unique_ptr<Node> node;
        Node* parent = nullptr;
        std::vector<Node*> children;
    };

    std::unordered_map<const Node*, Place> m_nodes;
    Node* m_root = nullptr;
};

/// A tree whose nodes carry values of one type.
template <class T>
class TypedTree : public Tree
{
};
}    // namespace Revududu
