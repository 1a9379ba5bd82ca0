#pragma once

#include <Eigen/Core>

#include <array>
#include <cstdint>
#include <vector>

namespace Revududu
{
class Mesh;
struct FrameProjection;

/// A triangle mesh in world coordinates (mm), as the projective renderers take it, with the
/// rules both renderers share: which way a triangle faces the source and which edges form the
/// silhouette.
struct ProjectedTriangles
{
    using Face = std::array<std::uint32_t, 3>;

    std::vector<Eigen::Vector3d> vertices;
    std::vector<Face> faces;

    /// The mesh's triangles moved to world by the mesh's own matrix, then by `objectToWorld`.
    static ProjectedTriangles fromMesh(const Mesh& mesh, const Eigen::Matrix4d& objectToWorld);

    /// Whether the face turns its front (counter-clockwise side) towards the source.
    bool facesSource(std::size_t face, const FrameProjection& frame) const;

    /// For every face and each of its edges (a→b, b→c, c→a) the vertex opposite that edge in
    /// the neighbouring face, or the face's own third vertex where the edge has no neighbour:
    /// such a neighbour faces the other way, so an open edge belongs to the silhouette whenever
    /// its face faces the source. Six indices per face, in the order of triangle adjacency.
    std::vector<std::uint32_t> adjacency() const;

    /// The silhouette as vertex pairs: the edges between a face turned towards the source and
    /// its neighbour turned away, each listed once, from the face turned towards the source.
    std::vector<std::array<std::uint32_t, 2>> silhouetteEdges(const FrameProjection& frame) const;
};
}    // namespace Revududu
