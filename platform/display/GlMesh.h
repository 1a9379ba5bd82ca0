#pragma once

#include "platform/display/GlObject.h"

#include <Eigen/Core>

namespace Revududu
{
class Mesh;

/// The host's GL object that draws a mesh: its surface, its wireframe, its outline lines and,
/// in slice views, its cross section. Records what it would draw with.
///
/// The surface is lit with two material sets, given the same way (ambient, diffuse and
/// specular colours, RGB in [0, 1], and a shininess exponent); the front one lights the faces
/// turned towards the viewer, the back one the others. Colours with alpha are RGBA in [0, 1];
/// line widths are in screen pixels.
///
/// The mesh is not owned and must outlive the object. The render and material modes are also
/// display settings that data components store (as their integer values).
class GlMesh : public GlObject
{
public:
    /// How a mesh is drawn in 3-D views.
    enum class RenderMode3d : int
    {
        Surface = 0,
        SurfaceAndWireframe = 1,
        Wireframe = 2,
        Intersection = 3,
    };

    /// Where a mesh's colour comes from.
    enum class MaterialMode : int
    {
        Uniform = 0,
        Color = 1,
        Texture = 2,
        Shader = 3,
        FaceLabel = 4,
        VertexLabel = 5,
    };

    /// How lit surfaces reflect light.
    struct Material
    {
        Eigen::Vector3f ambient = Eigen::Vector3f::Constant(0.2f);
        Eigen::Vector3f diffuse = Eigen::Vector3f::Constant(0.8f);
        Eigen::Vector3f specular = Eigen::Vector3f::Constant(0.1f);
        float shininess = 50.0f;

        bool operator==(const Material&) const = default;
    };

    explicit GlMesh(Mesh* mesh);
    ~GlMesh() override;

    Mesh* mesh() const { return m_mesh; }
    /// The mesh's world bounds.
    Geometry::AlignedBox bounds() const override;
    std::string typeName() const override;
    void drawProjected(ProjectionCanvas& canvas) const override;

    RenderMode3d renderMode() const { return m_renderMode; }
    void setRenderMode(RenderMode3d mode);
    MaterialMode materialMode() const { return m_materialMode; }
    void setMaterialMode(MaterialMode mode);

    const Material& frontMaterial() const { return m_frontMaterial; }
    void setFrontMaterial(const Eigen::Vector3f& ambient, const Eigen::Vector3f& diffuse,
                          const Eigen::Vector3f& specular, float shininess);
    const Material& backMaterial() const { return m_backMaterial; }
    void setBackMaterial(const Eigen::Vector3f& ambient, const Eigen::Vector3f& diffuse,
                         const Eigen::Vector3f& specular, float shininess);

    /// Opacity of the surface, 0 to 1.
    double alpha() const { return m_alpha; }
    void setAlpha(double alpha);
    const Eigen::Vector4f& lineColor() const { return m_lineColor; }
    void setLineColor(const Eigen::Vector4f& color);
    float lineWidth() const { return m_lineWidth; }
    void setLineWidth(float width);
    const Eigen::Vector4f& wireframeColor() const { return m_wireframeColor; }
    void setWireframeColor(const Eigen::Vector4f& color);
    const Eigen::Vector4f& crossSectionColor() const { return m_crossSectionColor; }
    void setCrossSectionColor(const Eigen::Vector4f& color);
    bool drawCrossSection() const { return m_drawCrossSection; }
    void setDrawCrossSection(bool draw);

private:
    Mesh* m_mesh;
    RenderMode3d m_renderMode = RenderMode3d::Surface;
    MaterialMode m_materialMode = MaterialMode::Uniform;
    Material m_frontMaterial;
    Material m_backMaterial;
    double m_alpha = 1.0;
    Eigen::Vector4f m_lineColor = Eigen::Vector4f::Ones();
    float m_lineWidth = 1.0f;
    Eigen::Vector4f m_wireframeColor = Eigen::Vector4f::Ones();
    Eigen::Vector4f m_crossSectionColor = Eigen::Vector4f::Ones();
    bool m_drawCrossSection = true;
};
}    // namespace Revududu
