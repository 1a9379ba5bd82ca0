#pragma once

#include <Eigen/Core>

namespace Revududu
{
/// linear · p + shift, summed in the order Eigen's product and its homogeneous form use, so
/// that the result has the same bits; written out because loops over the points of large
/// objects otherwise pay for an expression evaluation per point.
inline Eigen::Vector3d affinePoint(const Eigen::Matrix3d& linear, const Eigen::Vector3d& shift, const Eigen::Vector3d& p)
{
    Eigen::Vector3d out;
    for (int r = 0; r < 3; ++r)
        out[r] = ((linear(r, 0) * p[0] + linear(r, 1) * p[1]) + linear(r, 2) * p[2]) + shift[r];
    return out;
}
}    // namespace Revududu
