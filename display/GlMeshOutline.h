#pragma once

#include "platform/display/GlMeshRendererContours.h"
#include "platform/display/GlMeshRendererContoursDisplayOptions.h"
#include "platform/display/GlObject.h"
#include "platform/display/MeshGl.h"

#include <memory>
#include <string>

namespace Revududu
{
class Mesh;

/// Draws where a mesh cuts the slice of a slice view, as contour lines, with the host's contour
/// renderer. It draws in slice views (view kind 2) only, or in every view while the object's
/// second display flag (drawInAllViews) is set; never while invisible.
///
/// The outline keeps a GPU copy of the mesh it shows and rebuilds it only for another mesh
/// object (useMesh()), not for a mesh changed in place. Line colour and width are the
/// renderer's options ("lineColor", "lineWidth"); their "colorMode" keeps its initial value.
///
/// The mesh is not owned and must outlive the outline, or be replaced with useMesh() first.
class GlMeshOutline : public GlObject
{
public:
    explicit GlMeshOutline(const Mesh& mesh);
    ~GlMeshOutline() override;

    void draw(const GlView& view) override;
    /// The bounds of the mesh its GPU copy was built from.
    Geometry::AlignedBox bounds() const override;
    /// "GlMeshOutline".
    std::string typeName() const override;
    /// The silhouette of the mesh as seen from the X-ray source, in the line colour and width.
    void drawProjected(ProjectionCanvas& canvas) const override;

    /// Builds a GPU copy of the mesh unless the current copy was built from that very object.
    void useMesh(const Mesh& mesh);
    const MeshGl& meshGl() const { return *m_meshGl; }
    GlMeshRendererContours::DisplayOptions& options() { return m_options; }
    const GlMeshRendererContours::DisplayOptions& options() const { return m_options; }
    const GlMeshRendererContours& renderer() const { return m_renderer; }

private:
    // Destroyed in reverse: the options, the renderer, then the GPU copy.
    std::unique_ptr<MeshGl> m_meshGl;
    GlMeshRendererContours m_renderer;
    GlMeshRendererContours::DisplayOptions m_options;
};
}    // namespace Revududu
