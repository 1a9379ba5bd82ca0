#pragma once

#include "platform/display/GlPointBasedAnnotation.h"

namespace Revududu
{
/// The host's GL object that marks one point (world coordinates, mm), as a dot or as a
/// crosshair.
class GlPoint : public GlPointBasedAnnotation
{
public:
    GlPoint();
    ~GlPoint() override;

    std::string typeName() const override;
    void drawProjected(ProjectionCanvas& canvas) const override;

    /// The point; the origin until one is set.
    Eigen::Vector3d point() const;
    /// Makes the point the annotation's only point.
    void setPoint(const Eigen::Vector3d& point);
    bool showCrosshair() const { return m_showCrosshair; }
    void setShowCrosshair(bool show);

private:
    bool m_showCrosshair = false;
};
}    // namespace Revududu
