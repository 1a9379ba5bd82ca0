#include "platform/core/Pose.h"

#include "platform/core/Log.h"

#include <Eigen/Eigenvalues>
#include <fmt/format.h>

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
}    // namespace Revududu::Pose
