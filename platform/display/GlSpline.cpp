/*
 * Draws a spline in a 2-D projection as straight pieces between neighbouring curve points. The
 * flag pointsFromSpline decides, for the box and the drawing alike, whether the spline's sampled
 * curve or the points handed over are used. The setters record their writes.
 */
#include "platform/display/GlSpline.h"
#include "platform/display/ProjectionCanvas.h"
#include <Eigen/Geometry>

#include "platform/data/Spline.h"

#include <Eigen/Geometry>

namespace Revududu
{
GlSpline::GlSpline(Spline* spline, bool owns)
    : m_spline(spline)
    , m_owned(owns ? spline : nullptr)
{
}

GlSpline::~GlSpline() = default;

std::string GlSpline::typeName() const
{
    return "GlSpline";
}

Geometry::AlignedBox GlSpline::bounds() const
{
    if (!pointsFromSpline)
        return GlPointBasedAnnotation::bounds();
    // With no spline to follow, the box is returned without a point added.
    Geometry::AlignedBox box;
    if (!m_spline)
        return box;
    const Eigen::Affine3d toWorld(matrix());
    for (const Eigen::Vector3d& p : m_spline->curvePoints())
        box.addPoint(toWorld * p);
    return box;
}

void GlSpline::setRenderMode(RenderMode3d mode)
{
    m_renderMode = mode;
    recordWrite();
}

void GlSpline::setTubeThickness(double thickness)
{
    m_tubeThickness = thickness;
    recordWrite();
}

void GlSpline::setTubeEndT(double t)
{
    m_tubeEndT = t;
    recordWrite();
}

void GlSpline::drawProjected(ProjectionCanvas& canvas) const
{
    if (!visible())
        return;
    const std::vector<Eigen::Vector3d>* curve = &points();
    if (pointsFromSpline)
    {
        if (!m_spline)
            return;
        curve = &m_spline->curvePoints();
    }
    const Eigen::Affine3d toWorld(matrix());
    std::vector<ProjectionRasterCpu::Segment> segments;
    // Starting at 1 pairs each point with the one before it: 4 points give 3 segments, while a
    // single point or none gives no segment.
    for (std::size_t i = 1; i < curve->size(); ++i)
        segments.emplace_back(toWorld * (*curve)[i - 1], toWorld * (*curve)[i]);
    canvas.drawLines(segments, lineWidth(), color().cast<float>(), alpha());
}
}    // namespace Revududu
