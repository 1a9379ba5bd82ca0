#pragma once

#include <Eigen/Core>

#include <memory>
#include <vector>

namespace Revududu
{
/// Exact nearest-neighbour queries over a fixed set of 3-D points (a k-d tree, nanoflann).
///
/// The index keeps its own copy of the points, mapped by the matrix given to buildIndex(); the
/// queries are in that mapped frame. Queries run in parallel on the host's OpenMP threads when
/// there are enough of them; every query is answered on its own, so the results do not depend
/// on the number of threads. Among points at the same distance the tree's order decides, the
/// same on every run.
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

private:
    struct Tree;
    std::unique_ptr<Tree> m_tree;
};
}    // namespace Revududu
