#include "platform/algorithms/NearestNeighborSearch.h"

#include "platform/algorithms/KdTreePoints.h"
#include "platform/algorithms/WorkSharing.h"

#include <algorithm>
#include <cmath>
#include <limits>

namespace Revududu
{
namespace
{
using Index = std::uint32_t;
using KdTree = KdTreeOverPoints<Index>;

// Queries per shared range: a few hundred microseconds of searching, far more than it costs to
// hand a range to a helper, so that a few thousand queries run on the calling thread alone.
constexpr std::size_t queriesPerRange = 1024;
// Points per leaf: small leaves prune more for single-neighbour queries, which is what ICP asks.
constexpr std::size_t leafSize = 10;
// From this many queries on, sorting them along a space-filling curve pays for itself.
constexpr std::size_t queriesWorthSorting = 2048;

// Spreads the low 21 bits of v to every third bit.
std::uint64_t spreadBits(std::uint64_t v)
{
    v &= 0x1fffff;
    v = (v | v << 32) & 0x1f00000000ffffULL;
    v = (v | v << 16) & 0x1f0000ff0000ffULL;
    v = (v | v << 8) & 0x100f00f00f00f00fULL;
    v = (v | v << 4) & 0x10c30c30c30c30c3ULL;
    v = (v | v << 2) & 0x1249249249249249ULL;
    return v;
}

// The Morton code of q's cell in the box [low, high] (clamped), 10 bits per axis: fine enough for
// locality.
std::uint32_t mortonCode(const Eigen::Vector3d& q, const Eigen::Vector3d& low, const Eigen::Vector3d& high)
{
    const Eigen::Vector3d extent = (high - low).cwiseMax(1e-300);
    const Eigen::Vector3d cell = ((q - low).cwiseQuotient(extent) * 2097151.0).cwiseMax(0.0).cwiseMin(2097151.0);
    if (!cell.allFinite())
        return 0;
    const std::uint64_t code = spreadBits(std::uint64_t(cell.x())) | spreadBits(std::uint64_t(cell.y())) << 1 |
                               spreadBits(std::uint64_t(cell.z())) << 2;
    return std::uint32_t(code >> 33);
}

// The points in the order of their Morton codes over [low, high], sorted stably in two counting
// passes; as given for few.
std::vector<std::uint32_t> mortonOrder(const std::vector<Eigen::Vector3d>& points, const Eigen::Vector3d& low,
                                       const Eigen::Vector3d& high)
{
    std::vector<std::uint32_t> order(points.size());
    for (std::size_t j = 0; j < order.size(); ++j)
        order[j] = std::uint32_t(j);
    if (points.size() < queriesWorthSorting)
        return order;
    std::vector<std::uint32_t> codes(points.size());
    for (std::size_t j = 0; j < points.size(); ++j)
        codes[j] = mortonCode(points[j], low, high);
    std::vector<std::uint32_t> sorted(points.size());
    std::vector<std::uint32_t> start((1u << 15) + 1);
    for (int shift : {0, 15})
    {
        std::fill(start.begin(), start.end(), 0u);
        for (std::uint32_t j : order)
            ++start[((codes[j] >> shift) & 0x7fff) + 1];
        for (std::size_t b = 1; b < start.size(); ++b)
            start[b] += start[b - 1];
        for (std::uint32_t j : order)
            sorted[start[(codes[j] >> shift) & 0x7fff]++] = j;
        order.swap(sorted);
    }
    return order;
}

// A nanoflann result set for the one nearest point. A point replaces the best only when strictly
// nearer, so among points at the same distance the first in the tree's order stays, as in
// nanoflann's own result sets.
struct NearestResult
{
    double bound = std::numeric_limits<double>::max();
    Index index = 0;
    bool found = false;

    bool addPoint(double squared, Index i)
    {
        if (squared < bound)
        {
            bound = squared;
            index = i;
            found = true;
        }
        return true;
    }
    double worstDist() const { return bound; }
    bool full() const { return true; }
};
}    // namespace

struct NearestNeighborSearch::Tree
{
    explicit Tree(std::vector<Eigen::Vector3d> mapped)
    {
        list.points = std::move(mapped);
        tree.buildIndex();
        // Store the points in the tree's leaf order, so that a leaf's points lie side by side;
        // the search visits the same points in the same order, only by position.
        originalIndex = tree.vAcc;
        std::vector<Eigen::Vector3d> ordered;
        ordered.reserve(list.points.size());
        for (Index i : originalIndex)
            ordered.push_back(list.points[i]);
        list.points = std::move(ordered);
        for (std::size_t i = 0; i < tree.vAcc.size(); ++i)
            tree.vAcc[i] = Index(i);
        for (const Eigen::Vector3d& p : list.points)
        {
            low = low.cwiseMin(p);
            high = high.cwiseMax(p);
        }
    }

    KdTreePoints list;
    KdTree tree{3, list, nanoflann::KDTreeSingleIndexAdaptorParams(leafSize)};
    std::vector<Index> originalIndex;
    Eigen::Vector3d low = Eigen::Vector3d::Constant(std::numeric_limits<double>::infinity());
    Eigen::Vector3d high = -Eigen::Vector3d::Constant(std::numeric_limits<double>::infinity());
};

NearestNeighborSearch::NearestNeighborSearch() = default;
NearestNeighborSearch::~NearestNeighborSearch() = default;

bool NearestNeighborSearch::buildIndex(const std::vector<Eigen::Vector3d>& points, const Eigen::Matrix4d& matrix)
{
    m_tree.reset();
    std::vector<Eigen::Vector3d> mapped;
    mapped.reserve(points.size());
    const Eigen::Matrix3d linear = matrix.topLeftCorner<3, 3>();
    const Eigen::Vector3d translation = matrix.topRightCorner<3, 1>();
    for (const Eigen::Vector3d& p : points)
    {
        mapped.push_back(linear * p + translation);
        if (!mapped.back().allFinite())
            return false;
    }
    m_tree = std::make_unique<Tree>(std::move(mapped));
    return true;
}

int NearestNeighborSearch::size() const
{
    return m_tree ? int(m_tree->list.points.size()) : 0;
}

int NearestNeighborSearch::nearest(const Eigen::Vector3d& query) const
{
    if (size() == 0)
        return -1;
    NearestResult result;
    if (query.allFinite())
        m_tree->tree.findNeighbors(result, query.data(), nanoflann::SearchParams());
    // A query that compares with nothing (not finite, or beyond every finite distance) still
    // gets a valid index.
    return result.found ? int(m_tree->originalIndex[result.index]) : 0;
}

std::vector<std::uint32_t> NearestNeighborSearch::localityOrder(const std::vector<Eigen::Vector3d>& points)
{
    Eigen::Vector3d low = Eigen::Vector3d::Constant(std::numeric_limits<double>::infinity());
    Eigen::Vector3d high = -low;
    for (const Eigen::Vector3d& p : points)
        if (p.allFinite())
        {
            low = low.cwiseMin(p);
            high = high.cwiseMax(p);
        }
    return mortonOrder(points, low, high);
}

bool NearestNeighborSearch::findNearestNeighbors(const std::vector<Eigen::Vector3d>& queries, int k,
                                                 std::vector<std::vector<int>>& indices,
                                                 OutputWrapper distances) const
{
    indices.resize(queries.size());
    if (distances.distances)
        distances.distances->resize(queries.size());
    const int count = std::min(k, size());
    if (count < 1)
    {
        for (std::vector<int>& entry : indices)
            entry.clear();
        if (distances.distances)
            for (std::vector<double>& entry : *distances.distances)
                entry.clear();
        return false;
    }
    const KdTree& tree = m_tree->tree;
    const std::vector<Index>& originalIndex = m_tree->originalIndex;
    const std::vector<std::uint32_t> order = mortonOrder(queries, m_tree->low, m_tree->high);
    shareWork(queries.size(), queriesPerRange, [&](std::size_t begin, std::size_t end) {
        std::vector<Index> found(std::size_t(count), 0);
        std::vector<double> squared(std::size_t(count), 0.0);
        for (std::size_t position = begin; position < end; ++position)
        {
            const std::size_t j = order[position];
            const Eigen::Vector3d& query = queries[j];
            std::size_t hits = 0;
            if (query.allFinite())
            {
                nanoflann::KNNResultSet<double, Index, std::size_t> result{std::size_t(count)};
                result.init(found.data(), squared.data());
                tree.findNeighbors(result, query.data(), nanoflann::SearchParams());
                hits = result.size();
                for (std::size_t h = 0; h < hits; ++h)
                    found[h] = originalIndex[found[h]];
            }
            // A query that compares with nothing (not finite, or beyond every finite distance)
            // still gets valid indices.
            for (std::size_t h = hits; h < std::size_t(count); ++h)
            {
                found[h] = Index(h);
                squared[h] = std::numeric_limits<double>::infinity();
            }
            std::vector<int>& entry = indices[j];
            entry.resize(std::size_t(count));
            for (std::size_t h = 0; h < std::size_t(count); ++h)
                entry[h] = int(found[h]);
            if (distances.distances)
            {
                std::vector<double>& d = (*distances.distances)[j];
                d.resize(std::size_t(count));
                for (std::size_t h = 0; h < std::size_t(count); ++h)
                    d[h] = std::sqrt(squared[h]);
            }
        }
    });
    return true;
}
}    // namespace Revududu
