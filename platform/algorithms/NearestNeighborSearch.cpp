#include "platform/algorithms/NearestNeighborSearch.h"

#include "platform/algorithms/KdTreePoints.h"

#include <algorithm>
#include <cmath>
#include <cstdint>
#include <limits>

namespace Revududu
{
namespace
{
using Index = std::uint32_t;
using KdTree = KdTreeOverPoints<Index>;

// Below this many queries the threads cost more to wake than the searches take.
constexpr std::size_t queriesWorthThreads = 4096;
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

    // A Morton code of the query's cell in the box of the points (clamped): queries taken in
    // this order walk the tree along similar paths, which keeps its nodes in the caches.
    std::uint64_t mortonCode(const Eigen::Vector3d& q) const
    {
        const Eigen::Vector3d extent = (high - low).cwiseMax(1e-300);
        const Eigen::Vector3d cell = ((q - low).cwiseQuotient(extent) * 2097151.0).cwiseMax(0.0).cwiseMin(2097151.0);
        if (!cell.allFinite())
            return 0;
        return spreadBits(std::uint64_t(cell.x())) | spreadBits(std::uint64_t(cell.y())) << 1 |
               spreadBits(std::uint64_t(cell.z())) << 2;
    }

    // The order in which to answer the queries: as given for few, for many by a Morton code of
    // 10 bits per axis (fine enough for locality), sorted stably in two counting passes.
    std::vector<std::uint32_t> queryOrder(const std::vector<Eigen::Vector3d>& queries) const
    {
        std::vector<std::uint32_t> order(queries.size());
        for (std::size_t j = 0; j < order.size(); ++j)
            order[j] = std::uint32_t(j);
        if (queries.size() < queriesWorthSorting)
            return order;
        std::vector<std::uint32_t> codes(queries.size());
        const std::ptrdiff_t count = std::ptrdiff_t(queries.size());
#pragma omp parallel for schedule(static) if (queries.size() >= queriesWorthThreads)
        for (std::ptrdiff_t j = 0; j < count; ++j)
            codes[std::size_t(j)] = std::uint32_t(mortonCode(queries[std::size_t(j)]) >> 33);
        std::vector<std::uint32_t> sorted(queries.size());
        for (int shift : {0, 15})
        {
            std::vector<std::uint32_t> start((1u << 15) + 1, 0);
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
    const std::size_t n = queries.size();
    const KdTree& tree = m_tree->tree;
    const std::vector<Index>& originalIndex = m_tree->originalIndex;
    const std::vector<std::uint32_t> order = m_tree->queryOrder(queries);
#pragma omp parallel if (n >= queriesWorthThreads)
    {
        std::vector<Index> found(std::size_t(count), 0);
        std::vector<double> squared(std::size_t(count), 0.0);
#pragma omp for schedule(static)
        for (std::size_t position = 0; position < n; ++position)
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
    }
    return true;
}
}    // namespace Revududu
