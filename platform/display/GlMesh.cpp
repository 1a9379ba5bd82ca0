/*
 * Keeps the appearance settings of a mesh and paints it over an X-ray frame. Each setter stores
 * its value and then calls recordWrite(), so the inherited write count rises even when the value
 * is unchanged. Of the settings stored here, drawProjected() reads just the front diffuse colour
 * and the opacity; the others are kept for their getters.
 */
#include "platform/display/GlMesh.h"
#include "platform/display/ProjectedTriangles.h"
#include "platform/display/ProjectionCanvas.h"

#include "platform/data/Mesh.h"

namespace Revududu
{
GlMesh::GlMesh(Mesh* mesh)
    : m_mesh(mesh)
{
}

GlMesh::~GlMesh() = default;

Geometry::AlignedBox GlMesh::bounds() const
{
    return m_mesh ? m_mesh->bounds() : Geometry::AlignedBox();
}

std::string GlMesh::typeName() const
{
    return "GlMesh";
}

void GlMesh::setRenderMode(RenderMode3d mode)
{
    m_renderMode = mode;
    recordWrite();
}

void GlMesh::setMaterialMode(MaterialMode mode)
{
    m_materialMode = mode;
    recordWrite();
}

void GlMesh::setFrontMaterial(const Eigen::Vector3f& ambient, const Eigen::Vector3f& diffuse,
                              const Eigen::Vector3f& specular, float shininess)
{
    // The braces fill Material in declaration order. Its three colours share one type, so
    // reordering those members would swap them without a compile error.
    m_frontMaterial = {ambient, diffuse, specular, shininess};
    recordWrite();
}

void GlMesh::setBackMaterial(const Eigen::Vector3f& ambient, const Eigen::Vector3f& diffuse,
                             const Eigen::Vector3f& specular, float shininess)
{
    m_backMaterial = {ambient, diffuse, specular, shininess};
    recordWrite();
}

void GlMesh::setAlpha(double alpha)
{
    m_alpha = alpha;
    recordWrite();
}

void GlMesh::setLineColor(const Eigen::Vector4f& color)
{
    m_lineColor = color;
    recordWrite();
}

void GlMesh::setLineWidth(float width)
{
    m_lineWidth = width;
    recordWrite();
}

void GlMesh::setWireframeColor(const Eigen::Vector4f& color)
{
    m_wireframeColor = color;
    recordWrite();
}

void GlMesh::setCrossSectionColor(const Eigen::Vector4f& color)
{
    m_crossSectionColor = color;
    recordWrite();
}

void GlMesh::setDrawCrossSection(bool draw)
{
    m_drawCrossSection = draw;
    recordWrite();
}

void GlMesh::drawProjected(ProjectionCanvas& canvas) const
{
    // The null test must come before m_mesh is dereferenced below.
    if (!visible() || !m_mesh)
        return;
    canvas.drawXRay(ProjectedTriangles::fromMesh(*m_mesh, matrix()), m_frontMaterial.diffuse, m_alpha);
}
}    // namespace Revududu
