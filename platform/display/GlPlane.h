#pragma once

#include "platform/core/Plane.h"
#include "platform/display/GlAnnotation.h"

namespace Revududu
{
/// The host's GL object that shows a plane as a square patch in the plane. The patch is placed
/// and turned by the object's matrix (its local z axis is the normal); the plane it was given
/// is kept as well. An unbounded plane has no bounds.
class GlPlane : public GlAnnotation
{
public:
    GlPlane();
    ~GlPlane() override;

    std::string typeName() const override;

    const Geometry::Plane& plane() const { return m_plane; }
    void setPlane(const Geometry::Plane& plane);

private:
    Geometry::Plane m_plane;
};
}    // namespace Revududu
