#pragma once

#include <Eigen/Geometry>

#include <vector>

namespace Revududu::Pose
{
/// The weighted mean rotation of unit quaternions, by Markley's method: the eigenvector of the
/// largest eigenvalue of sum_i w_i q_i q_i^T. Since q and -q enter that sum alike, the mean does
/// not depend on the signs of the inputs (q and -q are the same rotation). Only the ratios of
/// the weights matter, so they need not sum to 1.
///
/// Returns a unit quaternion with a non-negative w. Gives the identity when there is nothing to
/// average (no quaternions, or all weights 0), and, with a warning, when the weights do not
/// hold exactly one entry per quaternion.
Eigen::Quaterniond computeQuaternionWeightedAverage(const std::vector<Eigen::Quaterniond>& quaternions,
                                                    const std::vector<double>& weights);

/// The rotation R = Rz(z) · Ry(y) · Rx(x) of three angles in degrees, (x, y, z): first about
/// the x axis, then y, then z, all about the fixed axes.
Eigen::Matrix3d eulerToMat(const Eigen::Vector3d& degrees);
/// The angles (x, y, z) in degrees of a rotation matrix, with eulerToMat(matToEuler(R)) = R up
/// to rounding: y in [-90, 90], x and z in [-180, 180]. At gimbal lock (y = ±90°) only x - z
/// (or x + z) is defined and the split between them is arbitrary; there and near it the
/// rotation is still reproduced to rounding.
Eigen::Vector3d matToEuler(const Eigen::Matrix3d& rotation);
}    // namespace Revududu::Pose
