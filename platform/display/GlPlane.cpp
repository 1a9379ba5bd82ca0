/*
 * Stores the plane it is given and counts the write, leaving matrix() as it was.
 */
#include "platform/display/GlPlane.h"

namespace Revududu
{
GlPlane::GlPlane() = default;

GlPlane::~GlPlane() = default;

std::string GlPlane::typeName() const
{
    return "GlPlane";
}

void GlPlane::setPlane(const Geometry::Plane& plane)
{
    m_plane = plane;
    recordWrite();
}
}    // namespace Revududu
