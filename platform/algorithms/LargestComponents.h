#pragma once

#include <Eigen/Core>

#include <optional>
#include <vector>

namespace Revududu
{
/// The `count` largest connected components of the foreground of a grid, as one flag per voxel
/// (1 on a kept component, 0 elsewhere). Voxels are ordered x fastest, then y, then z; a
/// non-zero flag of `foreground` marks a foreground voxel.
///
/// Neighbours share a face (6-connectivity) or, with `fullConnectivity`, also an edge or a
/// corner (26-connectivity). Of components of equal size the one whose first voxel comes first
/// in voxel order is kept first, as with labels numbered in scan order.
///
/// Labelling is union-find over the rows' runs of foreground voxels (a run touches the runs of
/// the neighbouring rows it overlaps): the threads label slabs of slices on their own, then the
/// slabs are joined at their shared faces. None when the flags do not match the grid, the grid has 2³¹
/// voxels or more, or there is no foreground voxel.
std::optional<std::vector<unsigned char>> largestComponents(const std::vector<unsigned char>& foreground,
                                                            const Eigen::Vector3i& dimensions, int count,
                                                            bool fullConnectivity);
}    // namespace Revududu
