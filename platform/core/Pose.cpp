#include "platform/core/Pose.h"

#include "platform/core/Log.h"

#include <Eigen/Eigenvalues>
#include <fmt/format.h>

#include <cmath>
#include <numbers>

namespace Revududu::Pose
{
Eigen::Quaterniond computeQuaternionWeightedAverage(const std::vector<Eigen::Quaterniond>& quaternions,
                                                    const std::vector<double>& weights)
{
    if (weights.size() != quaternions.size())
    {
        Log::logLazily(Log::Warning, "", [&] {
            return fmt::format("computeQuaternionWeightedAverage: {} weights given for {} quaternions, "
                               "returning the identity",
                               weights.size(), quaternions.size());
        });
        return Eigen::Quaterniond::Identity();
    }

    Eigen::Matrix4d accumulated = Eigen::Matrix4d::Zero();
    for (std::size_t i = 0; i < quaternions.size(); ++i)
        accumulated += weights[i] * quaternions[i].coeffs() * quaternions[i].coeffs().transpose();
    if (accumulated.isZero(0.0))
        return Eigen::Quaterniond::Identity();

    // Eigenvalues come in increasing order: the last column belongs to the largest.
    const Eigen::SelfAdjointEigenSolver<Eigen::Matrix4d> solver(accumulated);
    Eigen::Quaterniond mean(Eigen::Vector4d(solver.eigenvectors().col(3)));
    mean.normalize();
    if (mean.w() < 0)
        mean.coeffs() = -mean.coeffs();
    return mean;
}

Eigen::Matrix3d eulerToMat(const Eigen::Vector3d& degrees)
{
    const Eigen::Vector3d radians = degrees * (std::numbers::pi / 180.0);
    return (Eigen::AngleAxisd(radians.z(), Eigen::Vector3d::UnitZ()) *
            Eigen::AngleAxisd(radians.y(), Eigen::Vector3d::UnitY()) *
            Eigen::AngleAxisd(radians.x(), Eigen::Vector3d::UnitX()))
        .toRotationMatrix();
}

Eigen::Vector3d matToEuler(const Eigen::Matrix3d& r)
{
    // y from the stable pair (the first column's z against its length in x-y); z from the first
    // column, which is exact (0) at gimbal lock. x is read from Rz(z)^T R = Ry(y) Rx(x) rather
    // than from R's last row: near gimbal lock z carries an error of rounding over cos y, and
    // reading x after removing that z moves x with it, so x - z (or x + z), which is all the
    // rotation depends on there, stays exact.
    const double y = std::atan2(-r(2, 0), std::hypot(r(0, 0), r(1, 0)));
    const double z = std::atan2(r(1, 0), r(0, 0));
    const Eigen::Matrix3d rest = Eigen::AngleAxisd(-z, Eigen::Vector3d::UnitZ()).toRotationMatrix() * r;
    const double x = std::atan2(-rest(1, 2), rest(1, 1));
    return Eigen::Vector3d(x, y, z) * (180.0 / std::numbers::pi);
}
}    // namespace Revududu::Pose
