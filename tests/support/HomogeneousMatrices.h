#pragma once

#include <Eigen/Core>

namespace Revududu::Testing
{
/// The 4×4 matrix that moves by t.
inline Eigen::Matrix4d translation(const Eigen::Vector3d& t)
{
    Eigen::Matrix4d m = Eigen::Matrix4d::Identity();
    m.topRightCorner<3, 1>() = t;
    return m;
}

/// The 4×4 matrix that moves by (x, y, z).
inline Eigen::Matrix4d translation(double x, double y, double z)
{
    return translation(Eigen::Vector3d(x, y, z));
}

/// The 4×4 matrix that maps p to linear · p + t.
inline Eigen::Matrix4d pose(const Eigen::Matrix3d& linear, const Eigen::Vector3d& t)
{
    Eigen::Matrix4d m = translation(t);
    m.topLeftCorner<3, 3>() = linear;
    return m;
}
}    // namespace Revududu::Testing
