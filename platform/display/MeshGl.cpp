/*
 * Remembers the address of the mesh it is built from, without copying the mesh.
 */
#include "platform/display/MeshGl.h"

namespace Revududu
{
MeshGl::MeshGl(const Mesh& mesh)
    : m_mesh(&mesh)
{
}

MeshGl::~MeshGl() = default;
}    // namespace Revududu
