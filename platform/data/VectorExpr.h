#pragma once

#include "platform/data/VertexExpr.h"

#include <vector>

namespace Revududu
{
/// A list of 3-vectors (points or displacements, mm) as a vertex expression: element i is
/// entry i. The list is the caller's and must outlive the expression.
class VectorExpr
{
public:
    explicit VectorExpr(const std::vector<Eigen::Vector3d>& values)
        : m_values(&values)
    {
    }

    Eigen::Index size() const { return Eigen::Index(m_values->size()); }
    Eigen::Vector3d operator[](Eigen::Index i) const { return (*m_values)[std::size_t(i)]; }

private:
    const std::vector<Eigen::Vector3d>* m_values;
};

inline VertexExpr<VectorExpr> pointList(const std::vector<Eigen::Vector3d>& values)
{
    return VertexExpr<VectorExpr>(VectorExpr(values));
}
}    // namespace Revududu
