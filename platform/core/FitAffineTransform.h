#pragma once

#include <Eigen/Core>

#include <vector>

namespace Revududu::Math
{
/// The affine map A (4x4, last row 0 0 0 1) that carries `source` onto `target` best in the
/// least-squares sense: it minimises sum_i w_i |A s_i - t_i|^2, with every w_i = 1 when
/// `weights` is empty. Solved by a column-pivoting Householder QR, which stays well defined for
/// degenerate point sets (coplanar points give the minimum-norm-like basic solution).
///
/// An affine map has twelve unknowns and needs at least four pairs; with fewer pairs, with
/// lists of different lengths, or with a weight list that does not hold one weight per pair,
/// the identity is returned. Negative weights count as zero. With a non-null `residual`, stores
/// there the weighted root-mean-square distance between A s_i and t_i (0 for the identity
/// returned on bad input).
Eigen::Matrix4d fitAffineTransform(const std::vector<Eigen::Vector3d>& source,
                                   const std::vector<Eigen::Vector3d>& target,
                                   const std::vector<double>& weights = {}, double* residual = nullptr);
}    // namespace Revududu::Math
