#pragma once

namespace Revududu
{
class Mesh;

/// The GPU copy of a mesh that renderers draw from. The stand-in uploads nothing: it
/// remembers the mesh it was built from (not owned), so that its owner can tell whether it
/// still shows the same mesh object.
class MeshGl
{
public:
    explicit MeshGl(const Mesh& mesh);
    MeshGl(const MeshGl&) = delete;
    MeshGl& operator=(const MeshGl&) = delete;
    ~MeshGl();

    /// The mesh this copy was built from.
    const Mesh* mesh() const { return m_mesh; }

private:
    const Mesh* m_mesh;
};
}    // namespace Revududu
