#pragma once

#include <Eigen/Core>

#include <cstdint>
#include <memory>
#include <vector>

namespace Revududu
{
/// Exact nearest-neighbour queries over a fixed set of 3-D points (a k-d tree, nanoflann).
///
/// The index keeps its own copy of the points, mapped by the matrix given to buildIndex(); the
/// queries are in that mapped frame. Many queries are shared among threads (shareWork); every
/// query is answered on its own, so the results do not depend on the number of threads. Among
/// points at the same distance the tree's order decides, the same on every run.
class NearestNeighborSearch
{
public:
    /// Where findNearestNeighbors() writes the distances of the neighbours it finds; a null
    /// target asks for none.
    struct OutputWrapper
    {
        std::vector<std::vector<double>>* distances = nullptr;
    };

    NearestNeighborSearch();
    ~NearestNeighborSearch();
    NearestNeighborSearch(const NearestNeighborSearch&) = delete;
    NearestNeighborSearch& operator=(const NearestNeighborSearch&) = delete;

    /// Indexes `points` mapped by `matrix` (upper three rows applied to (p, 1)), replacing any
    /// earlier index. An empty list gives an empty index. False, and an empty index, when a
    /// mapped point is not finite: a tree over such points answers nothing reliably.
    bool buildIndex(const std::vector<Eigen::Vector3d>& points, const Eigen::Matrix4d& matrix);

    /// Number of indexed points.
    int size() const;

    /// For every query j, entry j of `indices` becomes the indices of its min(k, size())
    /// nearest indexed points, nearest first, and, when asked for, entry j of the distances
    /// their Euclidean distances. `indices` is resized to the number of queries.
    ///
    /// A query that is not finite (a NaN or infinite coordinate) has no meaningful neighbour:
    /// it gets the first min(k, size()) indices and infinite distances, so that an index is
    /// always valid. False, with empty entries, when the index is empty or k < 1.
    bool findNearestNeighbors(const std::vector<Eigen::Vector3d>& queries, int k,
                              std::vector<std::vector<int>>& indices, OutputWrapper distances) const;

    /// The index of the indexed point nearest to `query`, the one findNearestNeighbors() gives
    /// first (0 for a query that compares with nothing), or -1 when the index is empty. Safe to
    /// call from several threads at once.
    int nearest(const Eigen::Vector3d& query) const;

    /// An order of `points` in which points close in space mostly follow one another (a Morton
    /// curve over their box): queries asked in this order walk the tree along similar paths,
    /// which keeps its nodes in the caches.
    static std::vector<std::uint32_t> localityOrder(const std::vector<Eigen::Vector3d>& points);

private:
    struct Tree;
    std::unique_ptr<Tree> m_tree;
};
}    // namespace Revududu
