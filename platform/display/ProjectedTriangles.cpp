/*
 * Puts a mesh into world coordinates and works out, per face and edge, what a silhouette needs.
 * Both edge searches store an edge under its direction and look for the neighbour under the
 * reverse, so neighbouring faces must be wound alike; otherwise a shared edge counts as open.
 * Vertices and faces keep the mesh's order, so the face indices stay valid.
 */
#include "platform/display/ProjectedTriangles.h"

#include "platform/data/Mesh.h"
#include "platform/display/FrameProjection.h"

#include <Eigen/Geometry>

#include <map>

namespace Revududu
{
ProjectedTriangles ProjectedTriangles::fromMesh(const Mesh& mesh, const Eigen::Matrix4d& objectToWorld)
{
    const Eigen::Affine3d toWorld(objectToWorld * mesh.matrixToWorld());
    ProjectedTriangles triangles;
    triangles.vertices.reserve(std::size_t(mesh.numberOfVertices()));
    for (int i = 0; i < mesh.numberOfVertices(); ++i)
        triangles.vertices.push_back(toWorld * mesh.vertex(i));
    triangles.faces.reserve(std::size_t(mesh.numberOfFaces()));
    for (int f = 0; f < mesh.numberOfFaces(); ++f)
        triangles.faces.push_back(mesh.faceVertices(f));
    return triangles;
}

bool ProjectedTriangles::facesSource(std::size_t face, const FrameProjection& frame) const
{
    const Face& f = faces[face];
    const Eigen::Vector3d& a = vertices[f[0]];
    const Eigen::Vector3d normal = (vertices[f[1]] - a).cross(vertices[f[2]] - a);
    // Parallel rays share one direction, so its reverse points to the source from any face; in
    // perspective the vector depends on the vertex. A face seen exactly edge-on gives 0 and counts
    // as turned away.
    const Eigen::Vector3d towardsSource = frame.perspective() ? Eigen::Vector3d(frame.source() - a) : -frame.direction();
    return normal.dot(towardsSource) > 0.0;
}

std::vector<std::uint32_t> ProjectedTriangles::adjacency() const
{
    // Each directed edge a→b is met by the neighbour as b→a.
    std::map<std::pair<std::uint32_t, std::uint32_t>, std::uint32_t> opposite;
    for (const Face& f : faces)
        for (int e = 0; e < 3; ++e)
            opposite.emplace(std::pair(f[std::size_t(e)], f[std::size_t((e + 1) % 3)]), f[std::size_t((e + 2) % 3)]);
    std::vector<std::uint32_t> indices;
    indices.reserve(faces.size() * 6);
    // Faces (0, 1, 2) and (2, 1, 3) share the edge between 1 and 2: the first face yields 0, 2, 1,
    // 3, 2, 1, where the 3 comes from the neighbour and the other two opposite vertices are its
    // own.
    for (const Face& f : faces)
        for (int e = 0; e < 3; ++e)
        {
            const std::uint32_t a = f[std::size_t(e)];
            const std::uint32_t b = f[std::size_t((e + 1) % 3)];
            const auto neighbour = opposite.find(std::pair(b, a));
            indices.push_back(a);
            indices.push_back(neighbour != opposite.end() ? neighbour->second : f[std::size_t((e + 2) % 3)]);
        }
    return indices;
}

std::vector<std::array<std::uint32_t, 2>> ProjectedTriangles::silhouetteEdges(const FrameProjection& frame) const
{
    std::vector<bool> front(faces.size());
    for (std::size_t f = 0; f < faces.size(); ++f)
        front[f] = facesSource(f, frame);
    std::map<std::pair<std::uint32_t, std::uint32_t>, std::size_t> faceOf;
    for (std::size_t f = 0; f < faces.size(); ++f)
        for (int e = 0; e < 3; ++e)
            faceOf.emplace(std::pair(faces[f][std::size_t(e)], faces[f][std::size_t((e + 1) % 3)]), f);
    std::vector<std::array<std::uint32_t, 2>> edges;
    for (std::size_t f = 0; f < faces.size(); ++f)
    {
        if (!front[f])
            continue;
        for (int e = 0; e < 3; ++e)
        {
            const std::uint32_t a = faces[f][std::size_t(e)];
            const std::uint32_t b = faces[f][std::size_t((e + 1) % 3)];
            const auto neighbour = faceOf.find(std::pair(b, a));
            // An open edge counts like one whose neighbour is turned away, which matches the
            // fallback in adjacency().
            if (neighbour == faceOf.end() || !front[neighbour->second])
                edges.push_back({a, b});
        }
    }
    return edges;
}
}    // namespace Revududu
