#pragma once

#include <Eigen/Core>
#include <nanoflann.hpp>

#include <cstddef>
#include <vector>

namespace Revududu
{
/// Points in 3-D as nanoflann reads them, for the k-d trees of the closest-point searches.
struct KdTreePoints
{
    std::vector<Eigen::Vector3d> points;

    std::size_t kdtree_get_point_count() const { return points.size(); }
    double kdtree_get_pt(std::size_t i, std::size_t dim) const { return points[i][Eigen::Index(dim)]; }
    /// No precomputed box: nanoflann measures the points itself.
    template <class Box>
    bool kdtree_get_bbox(Box&) const
    {
        return false;
    }
};

/// A Euclidean k-d tree over KdTreePoints whose point indices are of type IndexType.
template <class IndexType = std::size_t>
using KdTreeOverPoints =
    nanoflann::KDTreeSingleIndexAdaptor<nanoflann::L2_Simple_Adaptor<double, KdTreePoints>, KdTreePoints, 3, IndexType>;
}    // namespace Revududu
