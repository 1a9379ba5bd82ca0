#include "platform/algorithms/MeshSurfaceSearch.h"

#include <algorithm>
#include <array>
#include <cmath>
#include <cstdint>
#include <limits>
#include <utility>
#include <vector>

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

struct MeshSurfaceSearch::Hierarchy
{
    // A node's box holds its triangles whole. A leaf names `count` triangles from `first` on in
    // `faces`; an inner node (count 0) has its first child right after it and its second at
    // `first`.
    struct Node
    {
        Eigen::Vector3d lower;
        Eigen::Vector3d upper;
        std::uint32_t first = 0;
        std::uint32_t count = 0;
    };

    static constexpr std::uint32_t leafSize = 4;
    // Median splits halve the triangles at every level: 2^64 triangles would not fill it.
    static constexpr int deepest = 64;

    explicit Hierarchy(const TriangleSurface& surface)
    {
        const std::size_t count = surface.faces.size();
        faces.resize(count);
        std::vector<Eigen::Vector3d> centroids(count);
        for (std::size_t f = 0; f < count; ++f)
        {
            faces[f] = std::uint32_t(f);
            const Mesh::Face& face = surface.faces[f];
            centroids[f] = (surface.vertices[face[0]] + surface.vertices[face[1]] + surface.vertices[face[2]]) / 3.0;
        }
        nodes.reserve(2 * (count / leafSize + 1));
        build(surface, centroids, 0, std::uint32_t(count));
    }

    std::uint32_t build(const TriangleSurface& surface, const std::vector<Eigen::Vector3d>& centroids,
                        std::uint32_t begin, std::uint32_t end)
    {
        const auto index = std::uint32_t(nodes.size());
        nodes.emplace_back();
        Eigen::Vector3d lower = Eigen::Vector3d::Constant(std::numeric_limits<double>::infinity());
        Eigen::Vector3d upper = -lower;
        Eigen::Vector3d centreLower = lower;
        Eigen::Vector3d centreUpper = upper;
        for (std::uint32_t i = begin; i < end; ++i)
        {
            for (const std::uint32_t corner : surface.faces[faces[i]])
            {
                lower = lower.cwiseMin(surface.vertices[corner]);
                upper = upper.cwiseMax(surface.vertices[corner]);
            }
            centreLower = centreLower.cwiseMin(centroids[faces[i]]);
            centreUpper = centreUpper.cwiseMax(centroids[faces[i]]);
        }
        nodes[index].lower = lower;
        nodes[index].upper = upper;
        if (end - begin <= leafSize)
        {
            nodes[index].first = begin;
            nodes[index].count = end - begin;
            return index;
        }
        Eigen::Index axis = 0;
        (centreUpper - centreLower).maxCoeff(&axis);
        const std::uint32_t middle = begin + (end - begin) / 2;
        std::nth_element(faces.begin() + begin, faces.begin() + middle, faces.begin() + end,
                         [&centroids, axis](std::uint32_t a, std::uint32_t b) {
                             return centroids[a][axis] < centroids[b][axis];
                         });
        build(surface, centroids, begin, middle);
        const std::uint32_t second = build(surface, centroids, middle, end);
        nodes[index].first = second;
        return index;
    }

    // The squared distance from p to the node's box; 0 inside it.
    double squaredDistanceToBox(std::uint32_t node, const Eigen::Vector3d& p) const
    {
        const Node& n = nodes[node];
        return (n.lower - p).cwiseMax(p - n.upper).cwiseMax(0.0).squaredNorm();
    }

    std::vector<Node> nodes;
    // The triangles in leaf order.
    std::vector<std::uint32_t> faces;
};

namespace
{
// The best face found so far, measured by squared distance, and the bound it sets.
class ClosestFace
{
public:
    ClosestFace(const TriangleSurface& surface, const Eigen::Vector3d& p, double bound)
        : m_surface(surface)
        , m_p(p)
        , m_boundSquared(bound * bound)
    {
    }

    void offer(std::uint32_t face)
    {
        const Mesh::Face& f = m_surface.faces[face];
        Eigen::Vector3d barycentric;
        const Eigen::Vector3d q = MeshSurfaceSearch::closestOnTriangle(
            m_p, m_surface.vertices[f[0]], m_surface.vertices[f[1]], m_surface.vertices[f[2]], barycentric);
        const double squared = (q - m_p).squaredNorm();
        if (squared < m_boundSquared)
        {
            m_boundSquared = squared;
            m_face = int(face);
            m_point = q;
            m_barycentric = barycentric;
        }
    }

    double boundSquared() const { return m_boundSquared; }

    MeshSurfaceSearch::Hit hit() const
    {
        return {m_point, std::sqrt(m_boundSquared), m_face, m_barycentric};
    }
    bool found() const { return m_face >= 0; }

private:
    const TriangleSurface& m_surface;
    Eigen::Vector3d m_p;
    double m_boundSquared;
    int m_face = -1;
    Eigen::Vector3d m_point = Eigen::Vector3d::Zero();
    Eigen::Vector3d m_barycentric = Eigen::Vector3d::Zero();
};
}    // namespace

MeshSurfaceSearch::MeshSurfaceSearch(TriangleSurface surface)
    : m_surface(std::move(surface))
{
    if (!m_surface.faces.empty())
        m_hierarchy = std::make_unique<Hierarchy>(m_surface);
}

MeshSurfaceSearch::~MeshSurfaceSearch() = default;

MeshSurfaceSearch::Hit MeshSurfaceSearch::closest(const Eigen::Vector3d& p, double maxDistance, int hintFace) const
{
    if (!m_hierarchy || !p.allFinite())
        return Hit{};
    ClosestFace best(m_surface, p, maxDistance);
    if (hintFace >= 0 && std::size_t(hintFace) < m_surface.faces.size())
        best.offer(std::uint32_t(hintFace));

    // Depth first, the nearer child first; a node is opened only while its box may still hold
    // a point nearer than the best one.
    struct Pending
    {
        std::uint32_t node;
        double squaredDistance;
    };
    std::array<Pending, Hierarchy::deepest> pending;
    std::size_t size = 0;
    const Hierarchy& h = *m_hierarchy;
    if (const double d = h.squaredDistanceToBox(0, p); d < best.boundSquared())
        pending[size++] = {0, d};
    while (size > 0)
    {
        const Pending next = pending[--size];
        if (!(next.squaredDistance < best.boundSquared()))
            continue;
        const Hierarchy::Node& node = h.nodes[next.node];
        if (node.count > 0)
        {
            for (std::uint32_t i = node.first; i < node.first + node.count; ++i)
                best.offer(h.faces[i]);
            continue;
        }
        Pending near{next.node + 1, h.squaredDistanceToBox(next.node + 1, p)};
        Pending far{node.first, h.squaredDistanceToBox(node.first, p)};
        if (far.squaredDistance < near.squaredDistance)
            std::swap(near, far);
        if (far.squaredDistance < best.boundSquared())
            pending[size++] = far;
        if (near.squaredDistance < best.boundSquared())
            pending[size++] = near;
    }
    if (!best.found())
    {
        Hit none;
        none.distance = maxDistance;
        return none;
    }
    return best.hit();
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
