#pragma once

#include "platform/data/VertexExpr.h"

namespace Revududu
{
/// The element-wise sum of two vertex expressions (a position plus a displacement, say). Both
/// have one element per vertex or point; when their lengths differ the sum has none to offer
/// (size -1) and an assignment of it is refused.
template <class A, class B>
class BinaryOpExpr
{
public:
    BinaryOpExpr(A a, B b)
        : m_a(std::move(a))
        , m_b(std::move(b))
    {
    }

    Eigen::Index size() const
    {
        const Eigen::Index n = m_a.size();
        return n == m_b.size() ? n : -1;
    }
    Eigen::Vector3d operator[](Eigen::Index i) const { return m_a[i] + m_b[i]; }

private:
    A m_a;
    B m_b;
};

template <class A, class B>
VertexExpr<BinaryOpExpr<A, B>> operator+(const VertexExpr<A>& a, const VertexExpr<B>& b)
{
    return VertexExpr<BinaryOpExpr<A, B>>(BinaryOpExpr<A, B>(a.node(), b.node()));
}
}    // namespace Revududu
