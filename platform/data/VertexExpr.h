#pragma once

#include <Eigen/Core>

#include <string>
#include <utility>

namespace Revududu
{
/// A lazy term over mesh vertices or point lists: element i is a 3-vector in millimetres,
/// computed from element i of the operands when it is read. Terms are built with
/// meshVertices(), meshWorldVertices(), pointList() and matrixColumns(), combined with a 4x4
/// matrix on the left (MatMulExpr) and with + (BinaryOpExpr), and evaluated by assigning them
/// to a target: matrixColumns(matrix) or the vertices of a mutable mesh.
///
/// A term refers to the meshes, matrices and vectors it was built from, which the caller owns;
/// it lives only for the statement that assigns it. An assignment reads element i before it
/// writes element i, so a mesh may be transformed in place.
///
/// A node type provides `Eigen::Index size() const` (-1 when its operands differ in length) and
/// `Eigen::Vector3d operator[](Eigen::Index) const`; a target node also `bool assign(source)`.
template <class Node>
class VertexExpr
{
public:
    explicit VertexExpr(Node node)
        : m_node(std::move(node))
    {
    }
    VertexExpr(const VertexExpr&) = default;

    const Node& node() const { return m_node; }
    Eigen::Index size() const { return m_node.size(); }
    Eigen::Vector3d operator[](Eigen::Index i) const { return m_node[i]; }

    /// Evaluates `source` into this target, element by element. When the lengths do not fit,
    /// an error is logged and the target is left unchanged.
    template <class Source>
    VertexExpr& operator=(const VertexExpr<Source>& source)
        requires requires(Node& target) { target.assign(source); }
    {
        m_node.assign(source);
        return *this;
    }
    VertexExpr& operator=(const VertexExpr& source)
        requires requires(Node& target) { target.assign(source); }
    {
        m_node.assign(source);
        return *this;
    }

private:
    Node m_node;
};
}    // namespace Revududu
