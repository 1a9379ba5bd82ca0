// The GL objects of stored meshes: the host's GL mesh (surface, wireframe, line, cross section)
// and the outline that draws the mesh's contour in slice views.

#include "display/AnatomicalStructureVisualiser.h"
#include "display/ObjectStyle.h"
#include "platform/data/Mesh.h"
#include "style/MaterialModeNames.h"

#include <algorithm>

namespace Revududu
{
namespace
{
using RivizedPlugin::ContentType;

/// Lights both sides alike, from the lighting keys and the surface colour.
void setLighting(GlMesh& glMesh, const ObjectStyle& style, const Eigen::Vector4d& surfaceColor)
{
    // Ambient and diffuse fall back to the surface colour, so a style that gives only
    // color_surface is lit in that colour. head<3>() drops their alpha, since opacity reaches the
    // mesh through setAlpha() alone.
    const Eigen::Vector3f ambient = style.color("ambient_surface", surfaceColor).head<3>().cast<float>();
    const Eigen::Vector3f diffuse = style.color("diffuse_surface", surfaceColor).head<3>().cast<float>();
    const Eigen::Vector3f specular =
        style.color("specular_surface", Eigen::Vector4d(0.1, 0.1, 0.1, 1.0)).head<3>().cast<float>();
    const std::optional<double> shininess = style.read<double>("shininess_surface");
    // An absent or unreadable shininess gives 50, while a given one is forced into [1, 512]: 0
    // becomes 1 and 1000 becomes 512.
    const float exponent = shininess ? float(std::clamp(*shininess, 1.0, 512.0)) : 50.0f;
    glMesh.setFrontMaterial(ambient, diffuse, specular, exponent);
    glMesh.setBackMaterial(ambient, diffuse, specular, exponent);
}
}    // namespace

std::unique_ptr<GlMesh> AnatomicalStructureVisualiser::createGlMesh(const Mesh& mesh)
{
    // The host's GL mesh takes a mutable mesh, but drawing does not change it.
    auto glMesh = std::make_unique<GlMesh>(const_cast<Mesh*>(&mesh));
    // KeyValueStoreVisualiser adds a new object to the views before it styles it, so the mesh
    // stays hidden until styleGlMesh() has read its flags.
    glMesh->setVisible(false);
    return glMesh;
}

void AnatomicalStructureVisualiser::updateGlMesh(const std::string& key, const Mesh& mesh, GlMesh& glMesh,
                                                 DataComponentList& dataComponents,
                                                 const std::set<std::string>& pseudoClasses,
                                                 const AnatomicalStructure& structure,
                                                 const Properties& entryAttributes)
{
    // Filters the rules of all enabled sheets again for this one mesh. styleGlMesh() takes a
    // finished style, so a caller with many meshes can build each style from one shared
    // StructureRules instead.
    const ObjectStyle style(dataComponents, structure, ContentType::Meshes, key, entryAttributes, pseudoClasses);
    styleGlMesh(style, key, mesh, glMesh, structure, entryAttributes);
}

void AnatomicalStructureVisualiser::styleGlMesh(const ObjectStyle& style, const std::string&, const Mesh&,
                                                GlMesh& glMesh, const AnatomicalStructure&, const Properties&)
{
    // The four parts count as shown unless the style says otherwise, so a mesh that no rule
    // matches shows all of them.
    const bool surface = style.read("visibility_surface", true);
    const bool line = style.read("visibility_line", true);
    const bool crossSection = style.read("visibility_cross_section", true);
    const bool wireframe = style.read("visibility_wireframe", true);
    // One visible part keeps the whole object visible; the parts that are off must then be
    // suppressed one by one below, through the render mode, alpha, line width and cross section
    // flag.
    glMesh.setVisible(surface || line || crossSection || wireframe);
    // A hidden mesh keeps the mode, alpha and colours of its last visible restyle; the restyle
    // that shows it again writes them anew.
    if (!glMesh.visible())
        return;

    const Eigen::Vector4d surfaceColor = style.color("color_surface");
    const Eigen::Vector4d lineColor = style.color("color_line");
    // With a surface alpha of 0.4, a shown surface keeps 0.4 with or without wireframe. With both
    // off, alpha becomes 0, and with wireframe alone it stays 0.4, because the render mode already
    // leaves the surface out.
    double alpha = surfaceColor[3];
    if (wireframe)
        glMesh.setRenderMode(surface ? GlMesh::RenderMode3d::SurfaceAndWireframe : GlMesh::RenderMode3d::Wireframe);
    else
    {
        glMesh.setRenderMode(GlMesh::RenderMode3d::Surface);
        // Only the line or the cross section shows.
        if (!surface)
            alpha = 0.0;
    }

    using Material = GlMesh::MaterialMode;
    const std::string materialName = style.read<std::string>("material_mode", "uniform");
    // A name that matches no material mode falls back to Uniform.
    glMesh.setMaterialMode(RivizedPlugin::materialModeNamed<Material>(materialName).value_or(Material::Uniform));
    if (materialName == RivizedPlugin::materialModeName(Material::Uniform))
        setLighting(glMesh, style, surfaceColor);

    glMesh.setAlpha(alpha);
    glMesh.setLineColor(lineColor.cast<float>());
    // Width 0 stands for a line that is off: line_width 2.5 gives 2.5 while visibility_line holds
    // and 0 otherwise.
    glMesh.setLineWidth(line ? float(style.read("line_width", 1.0)) : 0.0f);
    glMesh.setCrossSectionColor(style.color("color_cross_section").cast<float>());
    glMesh.setDrawCrossSection(crossSection);
    glMesh.setWireframeColor(style.color("color_wireframe").cast<float>());
}

std::unique_ptr<GlMeshOutline> AnatomicalStructureVisualiser::createGlMeshOutline(const Mesh& mesh)
{
    // The constructor already builds the GPU copy of the mesh, so even an outline that is never
    // shown has one.
    auto outline = std::make_unique<GlMeshOutline>(mesh);
    outline->setVisible(false);
    return outline;
}

void AnatomicalStructureVisualiser::updateGlMeshOutline(const std::string& key, const Mesh& mesh,
                                                        GlMeshOutline& outline, DataComponentList& dataComponents,
                                                        const std::set<std::string>& pseudoClasses,
                                                        const AnatomicalStructure& structure,
                                                        const Properties& entryAttributes)
{
    const ObjectStyle style(dataComponents, structure, ContentType::Meshes, key, entryAttributes, pseudoClasses);
    styleGlMeshOutline(style, key, mesh, outline, structure, entryAttributes);
}

void AnatomicalStructureVisualiser::styleGlMeshOutline(const ObjectStyle& style, const std::string&, const Mesh& mesh,
                                                       GlMeshOutline& outline, const AnatomicalStructure&,
                                                       const Properties&)
{
    const bool visible = style.read("visibility_outline", true);
    // An outline is visible by default but its width defaults to 0, so a style has to give
    // outline_width for any other value.
    const double width = style.read("outline_width", 0.0);
    const Eigen::Vector4d color = style.color("color_outline");

    // Also while hidden, so that the outline never keeps a copy of a mesh that may be gone.
    outline.useMesh(mesh);
    outline.setVisible(visible);
    if (!visible)
        return;
    // Both draw() and drawProjected() read these options, so the contour in slices and the
    // projected silhouette change together.
    outline.options().lineColor.setValue(color);
    outline.options().lineWidth.setValue(width);
}
}    // namespace Revududu
