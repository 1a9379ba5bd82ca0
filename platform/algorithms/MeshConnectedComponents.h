#pragma once

#include <cstdint>
#include <memory>
#include <vector>

namespace Revududu
{
class Mesh;
}

namespace Revududu::MeshProcessing
{
/// The connected components of a triangle mesh: faces that share a vertex (by index) belong to
/// one component. Vertices without a face belong to none.
class ConnectedComponents
{
public:
    /// One component.
    struct Component
    {
        /// Surface area in world units (mm², the mesh's matrix applied).
        float area = 0.0f;
        /// Number of faces.
        int faces = 0;
    };

    /// The components, numbered by their first face in face order, and each face's component.
    struct ConnectedComponentInfo
    {
        std::vector<Component> components;
        std::vector<std::uint32_t> faceComponent;
    };

    static ConnectedComponentInfo labelConnectedComponents(const Mesh& mesh);

    /// One mesh per requested component (all components for an empty list; numbers that are
    /// not components are skipped), in the order requested, or component order for all. Mesh i
    /// holds the faces of its component in face order and the vertices they use in vertex
    /// order, and keeps the source's matrix and name; face labels and vertex colours come
    /// along. Without `info` the mesh is labelled first; an `info` of another mesh gives no
    /// meshes.
    static std::vector<std::unique_ptr<Mesh>> splitConnectedComponents(const Mesh& mesh,
                                                                       const std::vector<std::uint32_t>& components,
                                                                       const ConnectedComponentInfo* info);
};
}    // namespace Revududu::MeshProcessing
