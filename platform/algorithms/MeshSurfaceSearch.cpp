#include "platform/algorithms/MeshSurfaceSearch.h"

#include "platform/algorithms/KdTreePoints.h"

#include <algorithm>
#include <cmath>

namespace Revududu
{
namespace
{
Eigen::Vector3d closestOnSegment(const Eigen::Vector3d& p, const Eigen::Vector3d& a, const Eigen::Vector3d& b,
                                 double& t)
{
    const Eigen::Vector3d ab = b - a;
    const double length2 = ab.squaredNorm();
    t = length2 > 0.0 ? std::clamp((p - a).dot(ab) / length2, 0.0, 1.0) : 0.0;
    return a + t * ab;
}
}    // namespace

struct MeshSurfaceSearch::Index
{
    explicit Index(const TriangleSurface& surface)
    {
        centroids.points.reserve(surface.faces.size());
        radii.reserve(surface.faces.size());
        for (const Mesh::Face& face : surface.faces)
        {
            const Eigen::Vector3d& a = surface.vertices[face[0]];
            const Eigen::Vector3d& b = surface.vertices[face[1]];
            const Eigen::Vector3d& c = surface.vertices[face[2]];
            const Eigen::Vector3d centroid = (a + b + c) / 3.0;
            const double radius = std::max({(a - centroid).norm(), (b - centroid).norm(), (c - centroid).norm()});
            centroids.points.push_back(centroid);
            radii.push_back(radius);
            largestRadius = std::max(largestRadius, radius);
        }
        tree.buildIndex();
    }

    // The centroids of the faces, point i of face i.
    KdTreePoints centroids;
    std::vector<double> radii;
    double largestRadius = 0.0;
    KdTreeOverPoints<> tree{3, centroids, nanoflann::KDTreeSingleIndexAdaptorParams(8)};
};

namespace
{
// A nanoflann result set that computes the exact distance to each face the tree offers and
// narrows the search radius to what can still beat the best face found so far.
class ClosestFaceSearch
{
public:
    ClosestFaceSearch(const TriangleSurface& surface, const std::vector<double>& radii, double largestRadius,
                      const Eigen::Vector3d& p, double bound)
        : m_surface(surface)
        , m_radii(radii)
        , m_largestRadius(largestRadius)
        , m_p(p)
    {
        m_hit.distance = bound;
        updateBound();
    }

    void offer(std::size_t face)
    {
        const Mesh::Face& f = m_surface.faces[face];
        Eigen::Vector3d barycentric;
        const Eigen::Vector3d q = MeshSurfaceSearch::closestOnTriangle(
            m_p, m_surface.vertices[f[0]], m_surface.vertices[f[1]], m_surface.vertices[f[2]], barycentric);
        const double distance = (q - m_p).norm();
        if (distance < m_hit.distance)
        {
            m_hit = {q, distance, int(face), barycentric};
            updateBound();
        }
    }

    // The interface nanoflann's search calls.
    std::size_t size() const { return m_hit.face >= 0 ? 1 : 0; }
    bool full() const { return true; }
    double worstDist() const { return m_worstSquared; }
    bool addPoint(double centroidDistanceSquared, std::size_t face)
    {
        if (std::sqrt(centroidDistanceSquared) - m_radii[face] < m_hit.distance)
            offer(face);
        return true;
    }

    const MeshSurfaceSearch::Hit& hit() const { return m_hit; }

private:
    void updateBound()
    {
        const double reach = m_hit.distance + m_largestRadius;
        m_worstSquared = reach * reach;
    }

    const TriangleSurface& m_surface;
    const std::vector<double>& m_radii;
    double m_largestRadius;
    Eigen::Vector3d m_p;
    MeshSurfaceSearch::Hit m_hit;
    double m_worstSquared = 0.0;
};
}    // namespace

MeshSurfaceSearch::MeshSurfaceSearch(TriangleSurface surface)
    : m_surface(std::move(surface))
{
    if (!m_surface.faces.empty())
        m_index = std::make_unique<Index>(m_surface);
}

MeshSurfaceSearch::~MeshSurfaceSearch() = default;

MeshSurfaceSearch::Hit MeshSurfaceSearch::closest(const Eigen::Vector3d& p, double maxDistance, int hintFace) const
{
    if (!m_index || !p.allFinite())
        return Hit{};
    ClosestFaceSearch search(m_surface, m_index->radii, m_index->largestRadius, p, maxDistance);
    if (hintFace >= 0 && std::size_t(hintFace) < m_surface.faces.size())
        search.offer(std::size_t(hintFace));
    m_index->tree.findNeighbors(search, p.data(), nanoflann::SearchParams());
    Hit hit = search.hit();
    if (hit.face < 0)
        hit.distance = maxDistance;
    return hit;
}

Eigen::Vector3d MeshSurfaceSearch::closestOnTriangle(const Eigen::Vector3d& p, const Eigen::Vector3d& a,
                                                     const Eigen::Vector3d& b, const Eigen::Vector3d& c,
                                                     Eigen::Vector3d& barycentric)
{
    // Voronoi regions of the triangle's corners, edges and face (Ericson, Real-Time Collision
    // Detection, 5.1.5).
    const Eigen::Vector3d ab = b - a;
    const Eigen::Vector3d ac = c - a;
    const Eigen::Vector3d ap = p - a;
    const double d1 = ab.dot(ap);
    const double d2 = ac.dot(ap);
    if (d1 <= 0.0 && d2 <= 0.0)
    {
        barycentric = {1.0, 0.0, 0.0};
        return a;
    }
    const Eigen::Vector3d bp = p - b;
    const double d3 = ab.dot(bp);
    const double d4 = ac.dot(bp);
    if (d3 >= 0.0 && d4 <= d3)
    {
        barycentric = {0.0, 1.0, 0.0};
        return b;
    }
    const double vc = d1 * d4 - d3 * d2;
    if (vc <= 0.0 && d1 >= 0.0 && d3 <= 0.0)
    {
        const double v = d1 / (d1 - d3);
        barycentric = {1.0 - v, v, 0.0};
        return a + v * ab;
    }
    const Eigen::Vector3d cp = p - c;
    const double d5 = ab.dot(cp);
    const double d6 = ac.dot(cp);
    if (d6 >= 0.0 && d5 <= d6)
    {
        barycentric = {0.0, 0.0, 1.0};
        return c;
    }
    const double vb = d5 * d2 - d1 * d6;
    if (vb <= 0.0 && d2 >= 0.0 && d6 <= 0.0)
    {
        const double w = d2 / (d2 - d6);
        barycentric = {1.0 - w, 0.0, w};
        return a + w * ac;
    }
    const double va = d3 * d6 - d5 * d4;
    if (va <= 0.0 && d4 - d3 >= 0.0 && d5 - d6 >= 0.0)
    {
        const double w = (d4 - d3) / ((d4 - d3) + (d5 - d6));
        barycentric = {0.0, 1.0 - w, w};
        return b + w * (c - b);
    }
    const double sum = va + vb + vc;
    if (!(sum > 0.0))
    {
        // A collapsed triangle whose corners lie on one line: the nearest of its edges.
        double tAB = 0.0;
        double tBC = 0.0;
        double tCA = 0.0;
        const Eigen::Vector3d onAB = closestOnSegment(p, a, b, tAB);
        const Eigen::Vector3d onBC = closestOnSegment(p, b, c, tBC);
        const Eigen::Vector3d onCA = closestOnSegment(p, c, a, tCA);
        const double dAB = (onAB - p).squaredNorm();
        const double dBC = (onBC - p).squaredNorm();
        const double dCA = (onCA - p).squaredNorm();
        if (dAB <= dBC && dAB <= dCA)
        {
            barycentric = {1.0 - tAB, tAB, 0.0};
            return onAB;
        }
        if (dBC <= dCA)
        {
            barycentric = {0.0, 1.0 - tBC, tBC};
            return onBC;
        }
        barycentric = {tCA, 0.0, 1.0 - tCA};
        return onCA;
    }
    const double v = vb / sum;
    const double w = vc / sum;
    barycentric = {1.0 - v - w, v, w};
    return a + v * ab + w * ac;
}
}    // namespace Revududu
