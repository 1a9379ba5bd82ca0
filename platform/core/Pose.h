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
}    // namespace Revududu::Pose
