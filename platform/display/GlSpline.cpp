#include "platform/display/GlSpline.h"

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
}    // namespace Revududu
