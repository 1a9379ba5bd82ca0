/*
 * Stores the points untransformed and applies the matrix whenever bounds are requested, so a later
 * setMatrix() needs no update here.
 */
#include "platform/display/GlPointBasedAnnotation.h"

#include <Eigen/Geometry>

namespace Revududu
{
GlPointBasedAnnotation::GlPointBasedAnnotation() = default;

GlPointBasedAnnotation::~GlPointBasedAnnotation() = default;

void GlPointBasedAnnotation::setPoints(std::vector<Eigen::Vector3d> points)
{
    m_points = std::move(points);
    recordWrite();
}

Geometry::AlignedBox GlPointBasedAnnotation::bounds() const
{
    const Eigen::Affine3d toWorld(matrix());
    Geometry::AlignedBox box;
    // Transforms each point before boxing it, which keeps the box tight under rotation.
    for (const Eigen::Vector3d& p : m_points)
        box.addPoint(toWorld * p);
    return box;
}
}    // namespace Revududu
