#pragma once

#include "platform/core/AlignedBox.h"

#include <Eigen/Core>

#include <string>

namespace Revududu
{
/// A node of a host tree (Tree). Nodes know nothing of their place in the tree: the tree keeps
/// parents and children.
class Node
{
public:
    Node() = default;
    Node(const Node&) = delete;
    Node& operator=(const Node&) = delete;
    virtual ~Node() = default;

    /// A lone copy of this node (no parent, no children), owned by the caller.
    virtual Node* clone() const = 0;
    /// The node's extent in the frame whose matrix to world is `matrix`.
    virtual Geometry::AlignedBox bounds(const Eigen::Matrix4d& matrix) const = 0;
    virtual std::string typeName() const = 0;
};

/// A node carrying one value.
template <class T>
class TypedNode : public Node
{
public:
    explicit TypedNode(T value = T())
        : m_value(std::move(value))
    {
    }

    const T& value() const { return m_value; }
    void setValue(T value) { m_value = std::move(value); }

private:
    T m_value;
};
}    // namespace Revududu
