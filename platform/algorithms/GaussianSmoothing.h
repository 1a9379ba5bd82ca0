#pragma once

#include <Eigen/Core>

#include <vector>

namespace Revududu
{
/// Smooths interleaved grid values (x fastest, `channels` values per voxel) in place with a
/// separable Gaussian of `sigma` voxels along each axis, truncated at three sigma. Values
/// beyond the border count as zero, which keeps the weighted sums of normalised convolution
/// (smoothed values divided by smoothed weights) exact up to the border. A sigma of 0 or less
/// changes nothing.
void smoothGaussian(std::vector<float>& values, const Eigen::Vector3i& dims, int channels, double sigma);
}    // namespace Revududu
