#pragma once

#include "platform/algorithms/TriangleSurface.h"

#include <Eigen/Core>

#include <limits>
#include <memory>

namespace Revududu
{
/// Exact closest points on a triangle surface.
///
/// A bounding-volume hierarchy over the triangles (axis-aligned boxes, split at the median
/// centroid along the longest side, a few triangles per leaf) drives a branch-and-bound
/// search: nearer boxes are visited first, and a box that lies no nearer than the best point
/// found so far is skipped with everything in it. Every distance returned is the exact
/// point–triangle distance. Unlike a search over centroids, a few large triangles among many
/// small ones (a coarse cap on a fine mesh, say) widen no other part of the search.
///
/// The surface is copied; queries are const and may run on several threads at once.
class MeshSurfaceSearch
{
public:
    struct Hit
    {
        /// The closest point on the surface.
        Eigen::Vector3d point = Eigen::Vector3d::Zero();
        double distance = std::numeric_limits<double>::infinity();
        /// The face holding the point; −1 when no face lies within the search distance.
        int face = -1;
        /// The point's weights on the face's three vertices, in the face's vertex order.
        Eigen::Vector3d barycentric = Eigen::Vector3d::Zero();
    };

    explicit MeshSurfaceSearch(TriangleSurface surface);
    ~MeshSurfaceSearch();
    MeshSurfaceSearch(const MeshSurfaceSearch&) = delete;
    MeshSurfaceSearch& operator=(const MeshSurfaceSearch&) = delete;

    /// The closest surface point to `p` that lies closer than `maxDistance`; a hit with face −1
    /// when there is none (or the surface has no face). `hintFace`, a face likely to be near
    /// (the answer for a neighbouring query, say), only speeds the search up.
    Hit closest(const Eigen::Vector3d& p, double maxDistance = std::numeric_limits<double>::infinity(),
                int hintFace = -1) const;

    const TriangleSurface& surface() const { return m_surface; }

    /// The closest point of one triangle to `p`, with its barycentric weights on (a, b, c).
    static Eigen::Vector3d closestOnTriangle(const Eigen::Vector3d& p, const Eigen::Vector3d& a,
                                             const Eigen::Vector3d& b, const Eigen::Vector3d& c,
                                             Eigen::Vector3d& barycentric);

private:
    struct Hierarchy;

    TriangleSurface m_surface;
    std::unique_ptr<Hierarchy> m_hierarchy;
};
}    // namespace Revududu
