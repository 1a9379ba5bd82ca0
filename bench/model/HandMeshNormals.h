#pragma once

#include "platform/data/Mesh.h"

#include <Eigen/Geometry>

#include <cmath>
#include <vector>

namespace Revududu::Bench
{
/// The face normals and angle-weighted vertex normals a deformed mesh recomputes, written out by
/// hand so that the hand loops of the deformation benchmarks do the same work as the library.
inline void handMeshNormals(const Mesh& mesh, std::vector<Eigen::Vector3d>& faceNormals,
                            std::vector<Eigen::Vector3d>& vertexNormals)
{
    faceNormals.resize(std::size_t(mesh.numberOfFaces()));
    vertexNormals.assign(std::size_t(mesh.numberOfVertices()), Eigen::Vector3d::Zero());
    for (int f = 0; f < mesh.numberOfFaces(); ++f)
    {
        const Mesh::Face& face = mesh.faceVertices(f);
        const Eigen::Vector3d p[3] = {mesh.vertex(int(face[0])), mesh.vertex(int(face[1])), mesh.vertex(int(face[2]))};
        const Eigen::Vector3d n = (p[1] - p[0]).cross(p[2] - p[0]).normalized();
        faceNormals[std::size_t(f)] = n;
        for (int k = 0; k < 3; ++k)
        {
            const Eigen::Vector3d a = p[(k + 1) % 3] - p[k];
            const Eigen::Vector3d b = p[(k + 2) % 3] - p[k];
            vertexNormals[face[std::size_t(k)]] += std::atan2(a.cross(b).norm(), a.dot(b)) * n;
        }
    }
    for (Eigen::Vector3d& n : vertexNormals)
        n.normalize();
}
}    // namespace Revududu::Bench
