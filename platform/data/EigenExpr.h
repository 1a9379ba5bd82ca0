#pragma once

#include "platform/core/Log.h"
#include "platform/data/VertexExpr.h"

#include <string>
#include <type_traits>

namespace Revududu
{
/// A 3 x N matrix of doubles (one column per element, mm) as a vertex expression and as a
/// target. Assigning to it first resizes it to 3 rows and as many columns as the source has
/// elements. `Matrix` is Eigen::Matrix3Xd or Eigen::MatrixXd, const for a source only; it is
/// the caller's.
template <class Matrix>
class EigenExpr
{
public:
    explicit EigenExpr(Matrix& matrix)
        : m_matrix(&matrix)
    {
    }

    Eigen::Index size() const { return m_matrix->cols(); }
    Eigen::Vector3d operator[](Eigen::Index i) const { return m_matrix->col(i).template head<3>(); }

    /// False, with an error logged and the matrix unchanged, when the operands of `source`
    /// differ in length.
    template <class Source>
    bool assign(const Source& source)
        requires(!std::is_const_v<Matrix>)
    {
        const Eigen::Index count = source.size();
        if (count < 0)
        {
            Log::error("", "Cannot assign a vertex expression whose operands differ in length");
            return false;
        }
        m_matrix->resize(3, count);
        for (Eigen::Index i = 0; i < count; ++i)
            m_matrix->col(i) = source[i];
        return true;
    }

private:
    Matrix* m_matrix;
};

/// The columns of a 3 x N matrix as a vertex expression and as a target.
template <class Derived>
VertexExpr<EigenExpr<Derived>> matrixColumns(Eigen::PlainObjectBase<Derived>& matrix)
{
    return VertexExpr<EigenExpr<Derived>>(EigenExpr<Derived>(matrix.derived()));
}

/// The columns of a 3 x N matrix as a vertex expression.
template <class Derived>
VertexExpr<EigenExpr<const Derived>> matrixColumns(const Eigen::PlainObjectBase<Derived>& matrix)
{
    return VertexExpr<EigenExpr<const Derived>>(EigenExpr<const Derived>(matrix.derived()));
}
}    // namespace Revududu
