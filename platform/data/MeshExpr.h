#pragma once

#include "platform/core/Log.h"
#include "platform/data/VertexExpr.h"

#include <Eigen/LU>

#include <concepts>
#include <string>
#include <type_traits>

namespace Revududu
{
/// What a vertex expression needs of a mesh: vertices in its local frame (mm) and its matrix
/// from that frame to world.
template <class M>
concept VertexMesh = requires(const M& mesh, int i) {
    { mesh.numberOfVertices() } -> std::convertible_to<int>;
    { mesh.vertex(i) } -> std::convertible_to<Eigen::Vector3d>;
    { mesh.matrixToWorld() } -> std::convertible_to<Eigen::Matrix4d>;
};

/// The vertices of a mesh as a vertex expression (see VertexExpr): as stored (local frame) when
/// `World` is false, mapped to world by the mesh's matrix when it is true. World vertices take
/// the matrix as an affine map (rotation-scale block and translation, no division).
///
/// When `MeshType` is not const the expression is also a target: every vertex is set with
/// setVertex between one beginUpdate() and one endUpdate(), so the mesh announces the change
/// once. A world target stores the inverse of its matrix to world applied to each value. The
/// matrices are read when the expression is built.
template <bool World, class MeshType>
class MeshExpr
{
public:
    explicit MeshExpr(MeshType& mesh)
        : m_mesh(&mesh)
    {
        if constexpr (World)
        {
            m_toWorld = mesh.matrixToWorld();
            m_fromWorld = m_toWorld.inverse();
        }
    }

    Eigen::Index size() const { return m_mesh->numberOfVertices(); }
    Eigen::Vector3d operator[](Eigen::Index i) const
    {
        const Eigen::Vector3d v = m_mesh->vertex(int(i));
        if constexpr (World)
            return applyAffine(m_toWorld, v);
        else
            return v;
    }

    /// False, with an error logged and no vertex written, when `source` has not one element per
    /// vertex.
    template <class Source>
    bool assign(const Source& source)
        requires(!std::is_const_v<MeshType>)
    {
        const Eigen::Index count = source.size();
        if (count != size())
        {
            Log::error("", 
                count < 0 ? std::string("Cannot assign a vertex expression whose operands differ in length")
                          : "Cannot assign a vertex expression of " + std::to_string(count) + " elements to a mesh of " +
                                std::to_string(size()) + " vertices");
            return false;
        }
        m_mesh->beginUpdate();
        for (Eigen::Index i = 0; i < count; ++i)
        {
            const Eigen::Vector3d value = source[i];
            if constexpr (World)
                m_mesh->setVertex(int(i), applyAffine(m_fromWorld, value));
            else
                m_mesh->setVertex(int(i), value);
        }
        m_mesh->endUpdate();
        return true;
    }

private:
    static Eigen::Vector3d applyAffine(const Eigen::Matrix4d& m, const Eigen::Vector3d& v)
    {
        return m.topLeftCorner<3, 3>() * v + m.topRightCorner<3, 1>();
    }

    MeshType* m_mesh;
    Eigen::Matrix4d m_toWorld = Eigen::Matrix4d::Identity();
    Eigen::Matrix4d m_fromWorld = Eigen::Matrix4d::Identity();
};

/// The vertices of `mesh` as stored, in its local frame; a target when `mesh` is mutable.
template <class M>
    requires VertexMesh<std::remove_const_t<M>>
VertexExpr<MeshExpr<false, M>> meshVertices(M& mesh)
{
    return VertexExpr<MeshExpr<false, M>>(MeshExpr<false, M>(mesh));
}

/// The vertices of `mesh` in world coordinates; a target when `mesh` is mutable.
template <class M>
    requires VertexMesh<std::remove_const_t<M>>
VertexExpr<MeshExpr<true, M>> meshWorldVertices(M& mesh)
{
    return VertexExpr<MeshExpr<true, M>>(MeshExpr<true, M>(mesh));
}
}    // namespace Revududu
