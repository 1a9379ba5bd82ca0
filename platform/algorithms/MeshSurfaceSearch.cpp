/*
 * Finds the point of a triangle surface nearest to a given point, using a tree of boxes built once
 * by median splits. A query walks the tree depth first and skips boxes that cannot beat the best
 * squared distance so far. Leaf triangles go through a routine that yields a squared distance
 * alone; the winning face then goes through the full routine for its point and barycentric
 * weights. The tree holds its own copy of the corner coordinates, so the surface must not change
 * after construction.
 */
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
// Projects p onto the line through a and b and clamps the fraction t to the segment; a segment of
// no length gives t = 0 and returns a. With a = (0,0,0), b = (4,0,0) and p = (1,3,0), t = 4 / 16 =
// 0.25 and the result is (1,0,0).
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
        // An estimate, not a limit: ten triangles reserve 6 nodes but produce 7, so the nodes may
        // still move in memory during the build.
        nodes.reserve(2 * (count / leafSize + 1));
        build(surface, centroids, 0, std::uint32_t(count));
        // Filled after build has finished reordering `faces`, so that the corners of faces[i]
        // start at 9 * i.
        corners.reserve(9 * count);
        for (const std::uint32_t f : faces)
            for (const std::uint32_t corner : surface.faces[f])
                corners.insert(corners.end(), surface.vertices[corner].data(), surface.vertices[corner].data() + 3);
    }

    std::uint32_t build(const TriangleSurface& surface, const std::vector<Eigen::Vector3d>& centroids,
                        std::uint32_t begin, std::uint32_t end)
    {
        // The node is addressed by index throughout, because the recursive calls append to `nodes`
        // and could invalidate a reference.
        const auto index = std::uint32_t(nodes.size());
        nodes.emplace_back();
        // The boxes start inverted, so the first corner or centroid sets both bounds.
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
        // The axis comes from the spread of the centroids rather than the box, since one long
        // triangle can stretch the box along an axis that barely separates the others.
        Eigen::Index axis = 0;
        (centreUpper - centreLower).maxCoeff(&axis);
        // Splitting by count leaves neither half empty, even when all centroids coincide, so the
        // recursion ends: ten triangles become 5 and 5, then each 5 becomes leaves of 2 and 3.
        const std::uint32_t middle = begin + (end - begin) / 2;
        // A partial ordering around the middle is enough here. It moves entries within [begin,
        // end) alone, so the ranges of leaves already built stay valid.
        std::nth_element(faces.begin() + begin, faces.begin() + middle, faces.begin() + end,
                         [&centroids, axis](std::uint32_t a, std::uint32_t b) {
                             return centroids[a][axis] < centroids[b][axis];
                         });
        // The order of these calls fixes the layout: with nothing appended in between, the first
        // child lands at index + 1, where the search looks for it.
        build(surface, centroids, begin, middle);
        const std::uint32_t second = build(surface, centroids, middle, end);
        nodes[index].first = second;
        return index;
    }

    // The squared distance from p to the node's box; 0 inside it. On plain numbers, as the
    // distance to a triangle below: every node a search opens goes through here twice.
    double squaredDistanceToBox(std::uint32_t node, const Eigen::Vector3d& p) const
    {
        const Node& n = nodes[node];
        double sum = 0.0;
        for (int axis = 0; axis < 3; ++axis)
        {
            // For a box from 2 to 5, a coordinate of 7 gives a gap of 2, while 3 gives negative
            // differences that are raised to 0.
            const double gap = std::max(std::max(n.lower[axis] - p[axis], p[axis] - n.upper[axis]), 0.0);
            sum += gap * gap;
        }
        return sum;
    }

    std::vector<Node> nodes;
    // The triangles in leaf order, and their corners' coordinates in that order (nine each).
    std::vector<std::uint32_t> faces;
    std::vector<double> corners;
};

namespace
{
// The squared distance from p to the triangle (a, b, c) (nine numbers), by the same regions as
// closestOnTriangle, on plain numbers: every face of a deep voxel's search goes through here.
double squaredDistanceToTriangle(const Eigen::Vector3d& p, const double* corners)
{
    const double ax = corners[0], ay = corners[1], az = corners[2];
    const double abx = corners[3] - ax, aby = corners[4] - ay, abz = corners[5] - az;
    const double acx = corners[6] - ax, acy = corners[7] - ay, acz = corners[8] - az;
    const double apx = p.x() - ax, apy = p.y() - ay, apz = p.z() - az;
    const auto squared = [](double x, double y, double z) { return x * x + y * y + z * z; };
    // d1 and d2 measure p along the two edges from a; when neither is positive, a itself is the
    // nearest point. The tests at b and c work alike.
    const double d1 = abx * apx + aby * apy + abz * apz;
    const double d2 = acx * apx + acy * apy + acz * apz;
    if (d1 <= 0.0 && d2 <= 0.0)
        return squared(apx, apy, apz);
    const double bpx = apx - abx, bpy = apy - aby, bpz = apz - abz;
    const double d3 = abx * bpx + aby * bpy + abz * bpz;
    const double d4 = acx * bpx + acy * bpy + acz * bpz;
    if (d3 >= 0.0 && d4 <= d3)
        return squared(bpx, bpy, bpz);
    // vc, vb and va are the unscaled barycentric weights of c, b and a. One that is not positive
    // puts the projection of p on or beyond the opposite edge, and the accompanying sign tests
    // check that it falls between that edge's ends.
    const double vc = d1 * d4 - d3 * d2;
    if (vc <= 0.0 && d1 >= 0.0 && d3 <= 0.0)
    {
        const double v = d1 / (d1 - d3);
        return squared(apx - v * abx, apy - v * aby, apz - v * abz);
    }
    const double cpx = apx - acx, cpy = apy - acy, cpz = apz - acz;
    const double d5 = abx * cpx + aby * cpy + abz * cpz;
    const double d6 = acx * cpx + acy * cpy + acz * cpz;
    if (d6 >= 0.0 && d5 <= d6)
        return squared(cpx, cpy, cpz);
    const double vb = d5 * d2 - d1 * d6;
    if (vb <= 0.0 && d2 >= 0.0 && d6 <= 0.0)
    {
        const double w = d2 / (d2 - d6);
        return squared(apx - w * acx, apy - w * acy, apz - w * acz);
    }
    const double va = d3 * d6 - d5 * d4;
    if (va <= 0.0 && d4 - d3 >= 0.0 && d5 - d6 >= 0.0)
    {
        const double w = (d4 - d3) / ((d4 - d3) + (d5 - d6));
        return squared(bpx - w * (acx - abx), bpy - w * (acy - aby), bpz - w * (acz - abz));
    }
    const double sum = va + vb + vc;
    if (!(sum > 0.0))
    {
        // A collapsed triangle: rare enough for the general routine.
        Eigen::Vector3d barycentric;
        const Eigen::Vector3d q = MeshSurfaceSearch::closestOnTriangle(
            p, Eigen::Vector3d(corners), Eigen::Vector3d(corners + 3), Eigen::Vector3d(corners + 6), barycentric);
        return (q - p).squaredNorm();
    }
    // For a = (0,0,0), b = (4,0,0), c = (0,4,0) and p = (1,1,2), va = 128 and vb = vc = 64, so v =
    // w = 0.25; the remaining offset is (0,0,2) and the result 4.
    const double v = vb / sum;
    const double w = vc / sum;
    return squared(apx - v * abx - w * acx, apy - v * aby - w * acy, apz - v * abz - w * acz);
}

// The best face found so far, measured by squared distance, and the bound it sets.
class ClosestFace
{
public:
    // Squaring the bound lets the search compare without square roots; an infinite bound stays
    // infinite.
    ClosestFace(const TriangleSurface& surface, const Eigen::Vector3d& p, double bound)
        : m_surface(surface)
        , m_p(p)
        , m_boundSquared(bound * bound)
    {
    }

    /// A face with its corners' coordinates.
    void offer(std::uint32_t face, const double* corners)
    {
        const double squared = squaredDistanceToTriangle(m_p, corners);
        // The strict comparison keeps the earlier face on a tie and leaves out a face lying
        // exactly at the initial bound. Each success tightens the bound that later boxes must
        // beat.
        if (squared < m_boundSquared)
        {
            m_boundSquared = squared;
            m_face = int(face);
        }
    }

    double boundSquared() const { return m_boundSquared; }
    bool found() const { return m_face >= 0; }

    /// The closest point on the best face.
    MeshSurfaceSearch::Hit hit() const
    {
        // Call this after found() has returned true; with m_face still -1 the index would be out
        // of range.
        const Mesh::Face& f = m_surface.faces[std::size_t(m_face)];
        MeshSurfaceSearch::Hit hit;
        hit.face = m_face;
        hit.point = MeshSurfaceSearch::closestOnTriangle(m_p, m_surface.vertices[f[0]], m_surface.vertices[f[1]],
                                                         m_surface.vertices[f[2]], hit.barycentric);
        hit.distance = (hit.point - m_p).norm();
        return hit;
    }

private:
    // Held by reference, so the surface must outlive this object, which lives within a single
    // query.
    const TriangleSurface& m_surface;
    Eigen::Vector3d m_p;
    double m_boundSquared;
    int m_face = -1;
};
}    // namespace

MeshSurfaceSearch::MeshSurfaceSearch(TriangleSurface surface)
    : m_surface(std::move(surface))
{
    // Built from the member, as the parameter has been moved from. An empty surface leaves the
    // pointer null, which closest() checks first.
    if (!m_surface.faces.empty())
        m_hierarchy = std::make_unique<Hierarchy>(m_surface);
}

// Defaulted here, below the definition of Hierarchy, because destroying it through the owning
// pointer needs the complete type.
MeshSurfaceSearch::~MeshSurfaceSearch() = default;

MeshSurfaceSearch::Hit MeshSurfaceSearch::closest(const Eigen::Vector3d& p, double maxDistance, int hintFace) const
{
    if (!m_hierarchy || !p.allFinite())
        return Hit{};
    ClosestFace best(m_surface, p, maxDistance);
    // The hint merely supplies an early bound from a real face. A poor one costs a triangle test
    // and some pruning but not the correct distance, and one out of range is ignored.
    if (hintFace >= 0 && std::size_t(hintFace) < m_surface.faces.size())
    {
        double corners[9];
        for (int k = 0; k < 3; ++k)
            for (int axis = 0; axis < 3; ++axis)
                corners[3 * k + axis] = m_surface.vertices[m_surface.faces[std::size_t(hintFace)][std::size_t(k)]][axis];
        best.offer(std::uint32_t(hintFace), corners);
    }

    // Depth first, the nearer child first; a node is opened only while its box may still hold
    // a point nearer than the best one.
    struct Pending
    {
        std::uint32_t node;
        double squaredDistance;
    };
    // Opening a node removes one entry and adds at most two, so the stack grows by at most one per
    // level. Halving a 32-bit triangle count takes far fewer levels than the stack has room for.
    std::array<Pending, Hierarchy::deepest> pending;
    std::size_t size = 0;
    const Hierarchy& h = *m_hierarchy;
    if (const double d = h.squaredDistanceToBox(0, p); d < best.boundSquared())
        pending[size++] = {0, d};
    while (size > 0)
    {
        const Pending next = pending[--size];
        // The bound may have shrunk since this entry was pushed: a box stored at 9 while the best
        // was 16 is dropped once a face at 4 turns up.
        if (!(next.squaredDistance < best.boundSquared()))
            continue;
        const Hierarchy::Node& node = h.nodes[next.node];
        if (node.count > 0)
        {
            for (std::uint32_t i = node.first; i < node.first + node.count; ++i)
                best.offer(h.faces[i], h.corners.data() + 9 * std::size_t(i));
            continue;
        }
        Pending near{next.node + 1, h.squaredDistanceToBox(next.node + 1, p)};
        Pending far{node.first, h.squaredDistanceToBox(node.first, p)};
        if (far.squaredDistance < near.squaredDistance)
            std::swap(near, far);
        // The last entry pushed is the first popped, so the farther child goes in first. Searching
        // the nearer one before it tends to tighten the bound and may spare the farther one
        // altogether.
        if (far.squaredDistance < best.boundSquared())
            pending[size++] = far;
        if (near.squaredDistance < best.boundSquared())
            pending[size++] = near;
    }
    if (!best.found())
    {
        // No face lies strictly nearer than maxDistance, so that limit is reported as the distance
        // and the other fields keep their defaults.
        Hit none;
        none.distance = maxDistance;
        return none;
    }
    return best.hit();
}

// The weights are in the order a, b, c. The region tests must stay in step with
// squaredDistanceToTriangle, which picks the face whose point is then computed here.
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
        // d1 - d3 equals the squared length of ab, so v is the fraction of the way from a to b;
        // the edge ac below works the same way with d2 - d6.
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
        // The two terms are the projections of bp onto b to c and of cp onto c to b, and they add
        // up to the squared length of bc. With b = (4,0,0), c = (0,4,0) and p = (3,3,0) both are
        // 16, so w = 0.5 and the point is (2,2,0).
        const double w = (d4 - d3) / ((d4 - d3) + (d5 - d6));
        barycentric = {0.0, 1.0 - w, w};
        return b + w * (c - b);
    }
    const double sum = va + vb + vc;
    // Written as a negation so that a NaN sum takes this branch too.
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
        // This segment was measured from c to a, so tCA is the weight of a and the rest belongs to
        // c.
        barycentric = {tCA, 0.0, 1.0 - tCA};
        return onCA;
    }
    // Dividing by the sum scales the weights to add up to 1, and a receives what v and w leave.
    const double v = vb / sum;
    const double w = vc / sum;
    barycentric = {1.0 - v - w, v, w};
    return a + v * ab + w * ac;
}
}    // namespace Revududu
