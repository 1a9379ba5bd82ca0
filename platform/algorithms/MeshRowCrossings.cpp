#include "platform/algorithms/MeshRowCrossings.h"

#include "platform/data/Mesh.h"

#include <Eigen/Geometry>

#include <algorithm>
#include <cmath>

namespace Revududu
{
namespace
{
using Point = Eigen::Vector2d;

/// Twice the signed area of (p, q, r) in the y-z plane.
double orientation(const Point& p, const Point& q, const Point& r)
{
    return (q.x() - p.x()) * (r.y() - p.y()) - (q.y() - p.y()) * (r.x() - p.x());
}

/// orientation(p, q, r), always computed from the lexicographically smaller endpoint, so that
/// the two triangles sharing an edge get exactly opposite numbers for any point.
double edgeFunction(const Point& p, const Point& q, const Point& r)
{
    const bool canonical = p.x() < q.x() || (p.x() == q.x() && p.y() < q.y());
    return canonical ? orientation(p, q, r) : -orientation(q, p, r);
}

/// Whether a point exactly on an edge belongs to the triangle the edge bounds: the edge as
/// traversed counter-clockwise points into one fixed half of the directions. Two triangles on
/// either side of an edge traverse it in opposite directions, so exactly one claims the point.
bool ownsEdge(const Point& from, const Point& to)
{
    const Point d = to - from;
    return d.y() > 0.0 || (d.y() == 0.0 && d.x() < 0.0);
}

Point yz(const Eigen::Vector3d& p)
{
    return {p.y(), p.z()};
}

// Cells per triangle aimed at: the lists stay short without the grid outgrowing the mesh.
constexpr double cellsPerTriangle = 2.0;
constexpr double maximumCells = double(1 << 22);
}    // namespace

MeshRowCrossings::MeshRowCrossings(const Mesh& mesh, const Eigen::Matrix4d& meshToIndex)
{
    std::vector<Eigen::Vector3d> mapped(std::size_t(mesh.numberOfVertices()));
    for (int i = 0; i < mesh.numberOfVertices(); ++i)
        mapped[std::size_t(i)] = (meshToIndex * mesh.vertex(i).homogeneous()).hnormalized();
    m_triangles.reserve(std::size_t(mesh.numberOfFaces()));
    for (int f = 0; f < mesh.numberOfFaces(); ++f)
    {
        Triangle t;
        bool finite = true;
        for (int k = 0; k < 3; ++k)
        {
            t.corners[k] = mapped[mesh.faceVertices(f)[std::size_t(k)]];
            finite = finite && t.corners[k].allFinite();
        }
        if (!finite)
            continue;
        const double area = orientation(yz(t.corners[0]), yz(t.corners[1]), yz(t.corners[2]));
        if (area == 0.0)
            continue;
        t.orientation = area > 0.0 ? 1.0 : -1.0;
        t.lowYZ = yz(t.corners[0]).cwiseMin(yz(t.corners[1])).cwiseMin(yz(t.corners[2]));
        t.highYZ = yz(t.corners[0]).cwiseMax(yz(t.corners[1])).cwiseMax(yz(t.corners[2]));
        for (const Eigen::Vector3d& corner : t.corners)
            m_bounds.addPoint(corner);
        m_triangles.push_back(t);
    }
    buildCells();
}

void MeshRowCrossings::buildCells()
{
    if (m_triangles.empty())
        return;
    m_cellOrigin = yz(m_bounds.min());
    const Point extent = yz(m_bounds.max()) - m_cellOrigin;
    const double cells = std::clamp(cellsPerTriangle * double(m_triangles.size()), 1.0, maximumCells);
    m_cellSize = std::sqrt(std::max(extent.x() * extent.y(), 1e-300) / cells);
    // A flat box must not give one long axis millions of cells.
    m_cellSize = std::max({m_cellSize, extent.maxCoeff() / std::sqrt(maximumCells), 1e-12});
    m_cellCounts = (extent / m_cellSize).array().floor().cast<int>() + 1;

    auto cellRange = [&](const Triangle& t, Eigen::Vector2i& low, Eigen::Vector2i& high) {
        low = ((t.lowYZ - m_cellOrigin) / m_cellSize).array().floor().cast<int>().max(0);
        high = ((t.highYZ - m_cellOrigin) / m_cellSize).array().floor().cast<int>().min(m_cellCounts.array() - 1);
    };
    const std::size_t cellCount = std::size_t(m_cellCounts.x()) * std::size_t(m_cellCounts.y());
    m_cellStart.assign(cellCount + 1, 0);
    Eigen::Vector2i low, high;
    for (const Triangle& t : m_triangles)
    {
        cellRange(t, low, high);
        for (int cz = low.y(); cz <= high.y(); ++cz)
            for (int cy = low.x(); cy <= high.x(); ++cy)
                ++m_cellStart[std::size_t(cz) * std::size_t(m_cellCounts.x()) + std::size_t(cy) + 1];
    }
    for (std::size_t c = 0; c < cellCount; ++c)
        m_cellStart[c + 1] += m_cellStart[c];
    m_cellTriangles.resize(m_cellStart.back());
    std::vector<std::uint32_t> fill(m_cellStart.begin(), m_cellStart.end() - 1);
    for (std::uint32_t i = 0; i < m_triangles.size(); ++i)
    {
        cellRange(m_triangles[i], low, high);
        for (int cz = low.y(); cz <= high.y(); ++cz)
            for (int cy = low.x(); cy <= high.x(); ++cy)
                m_cellTriangles[fill[std::size_t(cz) * std::size_t(m_cellCounts.x()) + std::size_t(cy)]++] = i;
    }
}

bool MeshRowCrossings::claims(const Triangle& t, const Point& point, double& x) const
{
    if ((point.array() < t.lowYZ.array()).any() || (point.array() > t.highYZ.array()).any())
        return false;
    double weights[3];
    for (int k = 0; k < 3; ++k)
    {
        const Point from = yz(t.corners[k]);
        const Point to = yz(t.corners[(k + 1) % 3]);
        const double e = t.orientation * edgeFunction(from, to, point);
        if (e < 0.0)
            return false;
        if (e == 0.0 && !(t.orientation > 0.0 ? ownsEdge(from, to) : ownsEdge(to, from)))
            return false;
        // The weight of the corner opposite this edge.
        weights[(k + 2) % 3] = e;
    }
    const double sum = weights[0] + weights[1] + weights[2];
    if (!(sum > 0.0))
        return false;
    x = (weights[0] * t.corners[0].x() + weights[1] * t.corners[1].x() + weights[2] * t.corners[2].x()) / sum;
    return true;
}

void MeshRowCrossings::crossings(double y, double z, std::vector<double>& xs) const
{
    xs.clear();
    if (m_triangles.empty())
        return;
    const Point point(y, z);
    const Eigen::Array2d cell = ((point - m_cellOrigin) / m_cellSize).array().floor();
    if ((cell < 0.0).any() || (cell >= m_cellCounts.array().cast<double>()).any())
        return;
    const std::size_t c = std::size_t(cell.y()) * std::size_t(m_cellCounts.x()) + std::size_t(cell.x());
    for (std::uint32_t k = m_cellStart[c]; k < m_cellStart[c + 1]; ++k)
    {
        double x = 0.0;
        if (claims(m_triangles[m_cellTriangles[k]], point, x))
            xs.push_back(x);
    }
    std::sort(xs.begin(), xs.end());
}
}    // namespace Revududu
