#pragma once

#include "platform/data/Mesh.h"

#include <Eigen/Core>

#include <vector>

namespace Revududu
{
/// The triangles of a mesh with their vertices in world coordinates (mm): what the distance
/// and registration algorithms measure on, whatever the mesh's own matrix.
struct TriangleSurface
{
    std::vector<Eigen::Vector3d> vertices;
    std::vector<Mesh::Face> faces;

    /// The mesh's vertices mapped by its matrix to world, and its faces.
    static TriangleSurface fromMesh(const Mesh& mesh);

    /// The vertices mapped by a 4x4 matrix (homogeneous division by the fourth component).
    static std::vector<Eigen::Vector3d> transformed(const std::vector<Eigen::Vector3d>& points,
                                                    const Eigen::Matrix4d& matrix);
};
}    // namespace Revududu
