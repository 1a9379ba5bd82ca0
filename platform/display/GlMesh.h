#pragma once

namespace Revududu
{
/// The host's GL object that draws a mesh. Its drawing belongs to the GL display; the modes
/// below are also display settings that data components store (as their integer values).
class GlMesh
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
};
}    // namespace Revududu
