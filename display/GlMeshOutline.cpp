/*
 * Draws a mesh's contour from a GPU copy that useMesh() builds, first in the constructor and later
 * for another mesh object. draw() hands that copy to the contour renderer, while drawProjected()
 * works on the mesh itself with the same colour and width options.
 */
#include "display/GlMeshOutline.h"

#include "platform/data/Mesh.h"
#include "platform/display/GlView.h"
#include "platform/display/ProjectedTriangles.h"
#include "platform/display/ProjectionCanvas.h"

namespace Revududu
{
namespace
{
constexpr int sliceViewKind = 2;
}

GlMeshOutline::GlMeshOutline(const Mesh& mesh)
{
    useMesh(mesh);
}

GlMeshOutline::~GlMeshOutline() = default;

void GlMeshOutline::useMesh(const Mesh& mesh)
{
    // Compares addresses, not contents, so repeated restyles with the same mesh object cost no
    // rebuild.
    if (!m_meshGl || m_meshGl->mesh() != &mesh)
        m_meshGl = std::make_unique<MeshGl>(mesh);
}

void GlMeshOutline::draw(const GlView& view)
{
    // The base class draws first, even for a hidden outline.
    GlObject::draw(view);
    if (!visible())
        return;
    if (view.kind() == sliceViewKind || drawInAllViews())
        m_renderer.render(*m_meshGl, m_options, view.viewState(), nullptr);
}

Geometry::AlignedBox GlMeshOutline::bounds() const
{
    return m_meshGl->mesh()->bounds();
}

std::string GlMeshOutline::typeName() const
{
    return "GlMeshOutline";
}
void GlMeshOutline::drawProjected(ProjectionCanvas& canvas) const
{
    if (!visible() || !m_meshGl->mesh())
        return;
    const Eigen::Vector4d color = m_options.lineColor.value();
    canvas.drawSilhouette(ProjectedTriangles::fromMesh(*m_meshGl->mesh(), matrix()), m_options.lineWidth.value(),
                          color.head<3>().cast<float>(), color[3]);
}
}    // namespace Revududu
