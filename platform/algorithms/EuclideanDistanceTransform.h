#pragma once

#include <Eigen/Core>

#include <vector>

namespace Revududu
{
/// Squared Euclidean distances, in squared millimetres, from every voxel centre of a grid to the
/// nearest centre of a feature voxel: 0 on a feature voxel, +infinity everywhere when the grid
/// has no feature voxel.
///
/// Exact for any positive spacing, also anisotropic: the transform runs along x, then y, then z,
/// each line as the lower envelope of parabolas (Felzenszwalb and Huttenlocher), in O(voxels).
/// Voxels are ordered x fastest, then y, then z; `isFeature` holds one flag per voxel (non-zero
/// marks a feature). Lines are shared among the OpenMP threads. Flags of another count than
/// the grid's voxels, or a grid without voxels, give an empty result.
std::vector<double> squaredEuclideanDistanceTransform(const std::vector<unsigned char>& isFeature,
                                                      const Eigen::Vector3i& dimensions,
                                                      const Eigen::Vector3d& spacing);
}    // namespace Revududu
