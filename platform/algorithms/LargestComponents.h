#pragma once

#include <Eigen/Core>

#include <vector>

namespace Revududu
{
/// Marks the `count` largest connected components of the foreground of a grid: every element
/// of a kept voxel in `kept` (`channels` elements per voxel, interleaved) becomes 1; the other
/// elements are left as they are. Voxels are ordered x fastest, then y, then z; a non-zero flag
/// of `foreground` marks a foreground voxel.
///
/// Neighbours share a face (6-connectivity) or, with `fullConnectivity`, also an edge or a
/// corner (26-connectivity). Of components of equal size the one whose first voxel comes first
/// in voxel order is kept first, as with labels numbered in scan order.
///
/// Labelling is union-find over the rows' runs of foreground voxels (a run touches the runs of
/// the neighbouring rows it overlaps): the threads label slabs of slices on their own, then the
/// slabs are joined at their shared faces. False, with nothing marked, when the flags do not
/// match the grid, the grid has 2³¹ voxels or more, or there is no foreground voxel.
bool largestComponents(const std::vector<unsigned char>& foreground, const Eigen::Vector3i& dimensions, int count,
                       bool fullConnectivity, unsigned char* kept, int channels);
}    // namespace Revududu
