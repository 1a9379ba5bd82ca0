#pragma once

#include <Eigen/Core>

#include <cstdint>

namespace Revududu::Math::Interpolation::Impl
{
/// The host's interpolation kernels, chosen by sample type and two integer selectors of the
/// host's interpolation variants. Only the trilinear step over float samples exists.
template <class Sample, int Variant, int Boundary>
struct TemplateWrapper;

/// One trilinear interpolation step in a volume of float samples with `channels` interleaved
/// values per voxel (channel k of voxel v at data[v * channels + k]); used to sample dense
/// displacement fields.
///
/// `index` is the linear index of the cell's lower corner voxel, `stride` the index step of one
/// voxel along x, so a row is stride * dims.x() voxels and a slice stride * dims.x() * dims.y().
/// `t` is the position inside the cell per axis (x, y, z), `u` = 1 - t. Every channel's
/// weighted sum, times `weight`, is added to out[k] (not overwritten).
///
/// The step never reads outside the volume: a corner whose weight is exactly 0 is not read at
/// all, an upper corner beyond the last voxel plane of an axis is replaced by the lower one
/// along that axis (the edge value extends outwards), and a lower corner outside the volume, an
/// empty volume or no channels add nothing.
template <>
struct TemplateWrapper<float, 2, 2>
{
    static void interpolationStep(const Eigen::Vector3d& t, const Eigen::Vector3d& u, const Eigen::Vector3i& dims,
                                  const float* data, int channels, std::int64_t index, std::int64_t stride,
                                  double weight, double* out);
};
}    // namespace Revududu::Math::Interpolation::Impl
