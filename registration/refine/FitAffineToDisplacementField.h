#pragma once

#include <Eigen/Core>

#include <optional>

namespace Revududu
{
class SharedImage;
}

namespace Revududu::detail
{
/// The affine map A (4×4, last row 0 0 0 1, world mm) that best explains a displacement field
/// in the weighted least-squares sense: A·p ≈ p + u(p) over the voxel centres p of the field's
/// grid, each voxel weighing w(p). `field` holds the displacement (mm) in its first three
/// channels; `weight` is one channel on the same grid. Neither is changed.
///
/// The weighted moments are image sums (GPU or CPU, as the expression engine decides), taken
/// about the centre of the field's grid so that a grid far from the origin loses no precision
/// to cancellation; the moment matrix is inverted in closed form.
///
/// None when the moments cannot be had (images off each other's grid, or of a pixel type
/// without a CPU form), when the total weight is not positive, when the weighted voxels do
/// not span three dimensions (the smallest eigenvalue of their weighted covariance at most
/// 1e-6 times the largest, a margin above what single-precision sums leave of a flat set: zero
/// weights, a single voxel, a line or a plane), or when A is not finite: such a field has no
/// affine fit, and a near-singular one would be noise.
std::optional<Eigen::Matrix4d> fitAffineToDisplacementField(SharedImage& field, SharedImage& weight);
}    // namespace Revududu::detail
