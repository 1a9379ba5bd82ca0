/*
 * Presents the inherited point list as a single point and draws it as one disc, reading position,
 * size, colour and opacity at each draw.
 */
#include "platform/display/GlPoint.h"
#include "platform/display/ProjectionCanvas.h"
#include <Eigen/Geometry>

namespace Revududu
{
GlPoint::GlPoint() = default;

GlPoint::~GlPoint() = default;

std::string GlPoint::typeName() const
{
    return "GlPoint";
}

Eigen::Vector3d GlPoint::point() const
{
    return points().empty() ? Eigen::Vector3d::Zero() : points().front();
}

void GlPoint::setPoint(const Eigen::Vector3d& point)
{
    // setPoints() already counts the write; another recordWrite() here would count it twice.
    setPoints({point});
}

void GlPoint::setShowCrosshair(bool show)
{
    m_showCrosshair = show;
    recordWrite();
}

void GlPoint::drawProjected(ProjectionCanvas& canvas) const
{
    if (!visible())
        return;
    canvas.drawDiscs({Eigen::Affine3d(matrix()) * point()}, pointSize(), color().cast<float>(), alpha());
}
}    // namespace Revududu
