/*
 * Supplies the default behaviour and shared state of drawable objects. Setters store a value and
 * bump the write count, while draw() bumps a separate draw count, so reading or drawing never
 * looks like a write. The virtual defaults describe an object with no extent, clip plane or
 * interaction.
 */
#include "platform/display/GlObject.h"

namespace Revududu
{
GlObject::GlObject() = default;

GlObject::~GlObject() = default;

void GlObject::drawProjected(ProjectionCanvas&) const {}

void GlObject::draw(const GlView&)
{
    ++m_drawCount;
}

Geometry::AlignedBox GlObject::bounds() const
{
    return {};
}

Geometry::Sphere GlObject::boundsSpherical() const
{
    // Calls the virtual bounds(), so a subclass that overrides only the box gets a matching
    // sphere.
    return Geometry::Sphere::around(bounds());
}

void GlObject::setMatrix(const Eigen::Matrix4d& matrix)
{
    m_matrix = matrix;
    recordWrite();
}

Eigen::Matrix4d GlObject::matrix() const
{
    return m_matrix;
}

void GlObject::setVisible(bool visible)
{
    m_visible = visible;
    recordWrite();
}

bool GlObject::visible() const
{
    return m_visible;
}

void GlObject::setAlwaysVisible(bool alwaysVisible)
{
    m_alwaysVisible = alwaysVisible;
    recordWrite();
}

bool GlObject::alwaysVisible() const
{
    return m_alwaysVisible;
}

std::string GlObject::typeName() const
{
    return "GlObject";
}

std::optional<Eigen::Vector4d> GlObject::clipPlane() const
{
    return std::nullopt;
}

bool GlObject::isInteractive() const
{
    return false;
}

void GlObject::setDrawInAllViews(bool drawInAllViews)
{
    m_drawInAllViews = drawInAllViews;
    recordWrite();
}

void GlObject::setName(std::string name)
{
    m_name = std::move(name);
    recordWrite();
}
}    // namespace Revududu
