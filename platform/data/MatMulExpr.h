#pragma once

#include "platform/data/VertexExpr.h"

#include <Eigen/Geometry>

namespace Revududu
{
/// A 4x4 matrix applied to every element of an inner vertex expression as a projective
/// transform: (x', y', z', w') = M (x, y, z, 1), element (x'/w', y'/w', z'/w'). A w' of 0 gives
/// infinite or NaN coordinates; callers pass affine or proper projective matrices.
template <class Inner>
class MatMulExpr
{
public:
    MatMulExpr(const Eigen::Matrix4d& matrix, Inner inner)
        : m_matrix(matrix)
        , m_inner(std::move(inner))
    {
    }

    Eigen::Index size() const { return m_inner.size(); }
    Eigen::Vector3d operator[](Eigen::Index i) const
    {
        const Eigen::Vector4d h = m_matrix * m_inner[i].homogeneous();
        return h.head<3>() / h.w();
    }

private:
    Eigen::Matrix4d m_matrix;
    Inner m_inner;
};

template <class Inner>
VertexExpr<MatMulExpr<Inner>> operator*(const Eigen::Matrix4d& matrix, const VertexExpr<Inner>& inner)
{
    return VertexExpr<MatMulExpr<Inner>>(MatMulExpr<Inner>(matrix, inner.node()));
}
}    // namespace Revududu
