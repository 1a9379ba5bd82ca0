#pragma once

#include <Eigen/Core>

#include <vector>

namespace Revududu
{
/// What a Gaussian filter sees beyond the border of a volume.
enum class GaussianBorder
{
    /// The border value repeats: a constant volume stays constant and a ramp keeps its values
    /// away from the border.
    Repeat,
    /// Zeros: smoothed values and smoothed weights lose the same share at the border, which
    /// keeps normalised convolution (their quotient) exact up to it.
    Zero,
};

/// Smooths a scalar volume in place with a separable Gaussian, one standard deviation per axis
/// in voxels, truncated at three standard deviations. Values are one per voxel, x fastest, then
/// y, then z.
///
/// An axis whose deviation is not positive is left alone. Values of another count than the
/// grid's voxels are left as they are. Lines are shared among the OpenMP threads.
template <class T>
void gaussianFilter(std::vector<T>& values, const Eigen::Vector3i& dims, const Eigen::Vector3d& sigmaVoxels,
                    GaussianBorder border = GaussianBorder::Repeat);
/// The same for several volumes of one grid at once (the components of a vector field, say),
/// their lines shared among the threads together.
template <class T>
void gaussianFilterEach(const std::vector<std::vector<T>*>& volumes, const Eigen::Vector3i& dims,
                        const Eigen::Vector3d& sigmaVoxels, GaussianBorder border = GaussianBorder::Repeat);

extern template void gaussianFilter<float>(std::vector<float>&, const Eigen::Vector3i&, const Eigen::Vector3d&,
                                           GaussianBorder);
extern template void gaussianFilter<double>(std::vector<double>&, const Eigen::Vector3i&, const Eigen::Vector3d&,
                                            GaussianBorder);
extern template void gaussianFilterEach<float>(const std::vector<std::vector<float>*>&, const Eigen::Vector3i&,
                                               const Eigen::Vector3d&, GaussianBorder);
extern template void gaussianFilterEach<double>(const std::vector<std::vector<double>*>&, const Eigen::Vector3i&,
                                                const Eigen::Vector3d&, GaussianBorder);
}    // namespace Revududu
