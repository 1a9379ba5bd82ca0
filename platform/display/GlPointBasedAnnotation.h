#pragma once

#include "platform/display/GlAnnotation.h"

#include <Eigen/Core>

#include <vector>

namespace Revududu
{
/// An annotation drawn through a list of points (world coordinates, mm, before the object's
/// matrix): a point, an arrow, a line or a curve.
class GlPointBasedAnnotation : public GlAnnotation
{
public:
    ~GlPointBasedAnnotation() override;

    const std::vector<Eigen::Vector3d>& points() const { return m_points; }
    void setPoints(std::vector<Eigen::Vector3d> points);

    /// The box of the points, moved by the object's matrix.
    Geometry::AlignedBox bounds() const override;

protected:
    GlPointBasedAnnotation();

private:
    std::vector<Eigen::Vector3d> m_points;
};
}    // namespace Revududu
