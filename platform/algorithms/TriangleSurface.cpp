/*
 * Copies a mesh into plain vertex and face lists in world coordinates, and maps point lists by 4x4
 * matrices. Points keep their order and count, so the face indices stay valid after a mapping.
 */
#include "platform/algorithms/TriangleSurface.h"

#include <Eigen/Geometry>

namespace Revududu
{
TriangleSurface TriangleSurface::fromMesh(const Mesh& mesh)
{
    TriangleSurface surface;
    surface.vertices.reserve(std::size_t(mesh.numberOfVertices()));
    for (int i = 0; i < mesh.numberOfVertices(); ++i)
        surface.vertices.push_back(mesh.vertex(i));
    surface.vertices = transformed(surface.vertices, mesh.matrixToWorld());
    surface.faces.reserve(std::size_t(mesh.numberOfFaces()));
    for (int f = 0; f < mesh.numberOfFaces(); ++f)
        surface.faces.push_back(mesh.faceVertices(f));
    return surface;
}

std::vector<Eigen::Vector3d> TriangleSurface::transformed(const std::vector<Eigen::Vector3d>& points,
                                                          const Eigen::Matrix4d& matrix)
{
    std::vector<Eigen::Vector3d> result;
    result.reserve(points.size());
    for (const Eigen::Vector3d& p : points)
    {
        const Eigen::Vector4d h = matrix * p.homogeneous();
        // For an affine matrix the fourth component is 1 and the division changes nothing; a zero
        // there gives values that are not finite.
        result.push_back(h.head<3>() / h[3]);
    }
    return result;
}
}    // namespace Revududu
