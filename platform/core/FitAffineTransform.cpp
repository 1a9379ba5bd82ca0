/*
 * Turns the point pairs into one weighted linear system, solves it by QR for all twelve unknowns
 * at once, and measures the residual from the same scaled rows.
 */
#include "platform/core/FitAffineTransform.h"

#include <Eigen/QR>

#include <algorithm>
#include <cmath>

namespace Revududu::Math
{
Eigen::Matrix4d fitAffineTransform(const std::vector<Eigen::Vector3d>& source,
                                   const std::vector<Eigen::Vector3d>& target, const std::vector<double>& weights,
                                   double* residual)
{
    const std::size_t n = source.size();
    // Set before the size check, so that the early return leaves 0 too.
    if (residual)
        *residual = 0.0;
    if (n < 4 || target.size() != n || (!weights.empty() && weights.size() != n))
        return Eigen::Matrix4d::Identity();

    // One row per pair, (s, 1) scaled by the square root of its weight; the three target
    // coordinates are three right-hand sides of the same system.
    Eigen::MatrixX4d a(n, 4);
    Eigen::MatrixX3d b(n, 3);
    for (std::size_t i = 0; i < n; ++i)
    {
        // Squaring a row's error brings the weight back: weight 4 scales the row by 2, its squared
        // error by 4. The clamp keeps a negative weight from giving NaN.
        const double w = weights.empty() ? 1.0 : std::sqrt(std::max(weights[i], 0.0));
        a.row(Eigen::Index(i)) << w * source[i].transpose(), w;
        b.row(Eigen::Index(i)) = w * target[i].transpose();
    }
    const Eigen::Matrix<double, 4, 3> solution = a.colPivHouseholderQr().solve(b);

    Eigen::Matrix4d fit = Eigen::Matrix4d::Identity();
    // Each solution column holds one target coordinate's coefficients, hence the transpose.
    fit.topRows<3>() = solution.transpose();
    if (residual)
    {
        double total = 0.0;
        for (std::size_t i = 0; i < n; ++i)
            total += (a.row(Eigen::Index(i)) * solution - b.row(Eigen::Index(i))).squaredNorm();
        double weightSum = double(n);
        if (!weights.empty())
        {
            // Clamped as in the rows, so that total and divisor count the same weights.
            weightSum = 0.0;
            for (double w : weights)
                weightSum += std::max(w, 0.0);
        }
        *residual = weightSum > 0.0 ? std::sqrt(total / weightSum) : 0.0;
    }
    return fit;
}
}    // namespace Revududu::Math
