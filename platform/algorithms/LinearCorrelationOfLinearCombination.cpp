/*
 * Computes the LC2 cost in three stages: the gradient magnitude of the moving values over the
 * whole grid, a least-squares fit in each tile, and the weighted mean of the tile scores. The
 * gradient is taken before tiling, so differences at a tile's border still use the neighbouring
 * tile's voxels. Tiles are scored in parallel, each into its own slot, and summed afterwards in
 * tile order, so the sum does not depend on the number of threads. Voxels without positive weight
 * take no part in any stage.
 */
#include "platform/algorithms/LinearCorrelationOfLinearCombination.h"

#include "platform/algorithms/WorthThreads.h"

#include <Eigen/Eigenvalues>

#include <algorithm>
#include <cmath>
#include <limits>

namespace Revududu
{
namespace
{
// As default-constructed it stands for a patch that does not count: its zero weight drops it from
// both sums in cost().
struct PatchScore
{
    double weight = 0.0;    ///< fixed variance times total weight; 0 when the patch does not count
    double explained = 0.0; ///< R²
};

// Scores the voxels from `first` up to but not including `last` in two passes, means first and
// then moments about them. R² is cᵀM⁺c divided by the fixed variance, with c the covariance and M
// the regressors' moments.
PatchScore scorePatch(const ScalarGrid& grid, const std::vector<float>& moving, const std::vector<double>& gradient,
                      const std::vector<float>& weights, const Eigen::Vector3i& first, const Eigen::Vector3i& last)
{
    const Eigen::Vector3i& dims = grid.dims;
    auto forEach = [&](auto&& visit) {
        for (int z = first.z(); z < last.z(); ++z)
            for (int y = first.y(); y < last.y(); ++y)
                for (int x = first.x(); x < last.x(); ++x)
                {
                    const std::size_t i = (std::size_t(z) * std::size_t(dims.y()) + std::size_t(y)) * std::size_t(dims.x()) +
                                          std::size_t(x);
                    if (weights[i] > 0.0f)
                        visit(i, double(weights[i]));
                }
    };
    double total = 0.0, meanF = 0.0;
    Eigen::Vector2d meanR = Eigen::Vector2d::Zero();
    int count = 0;
    forEach([&](std::size_t i, double w) {
        ++count;
        total += w;
        meanF += w * grid.values[i];
        meanR += w * Eigen::Vector2d(moving[i], gradient[i]);
    });
    // Each counted weight is positive, so passing this test also makes `total` positive for the
    // divisions below.
    if (count < LinearCorrelationOfLinearCombination::minimumSamples)
        return {};
    meanF /= total;
    meanR /= total;
    // These stay sums, not divided by `total`: the scale cancels in R², and varianceF is then
    // already the variance times total weight that PatchScore holds.
    double varianceF = 0.0;
    Eigen::Vector2d covariance = Eigen::Vector2d::Zero();
    Eigen::Matrix2d moments = Eigen::Matrix2d::Zero();
    forEach([&](std::size_t i, double w) {
        const double f = grid.values[i] - meanF;
        const Eigen::Vector2d r = Eigen::Vector2d(moving[i], gradient[i]) - meanR;
        varianceF += w * f * f;
        covariance += w * f * r;
        moments += w * r * r.transpose();
    });
    // Rounding leaves a flat patch a variance of about this share of its squared mean.
    constexpr double noContrast = 1e-12;
    // The bound carries `total` because varianceF is a sum; at a total weight of 343 and a mean of
    // 1000 it is 3.43e-4. The negated test also rejects NaN.
    if (!(varianceF > noContrast * total * std::max(1.0, meanF * meanF)))
        return {};
    // The fit through the pseudo-inverse of the regressors' moments: a flat moving patch, or a
    // gradient that follows the intensity, leaves one regressor or none.
    const Eigen::SelfAdjointEigenSolver<Eigen::Matrix2d> eigen(moments);
    double explainedVariance = 0.0;
    const double largest = eigen.eigenvalues().cwiseAbs().maxCoeff();
    for (int k = 0; k < 2; ++k)
    {
        const double lambda = eigen.eigenvalues()[k];
        // A dropped direction adds nothing instead of dividing by a near-zero λ. With a constant
        // moving patch and no gradient both eigenvalues are 0, so R² is 0 while the patch keeps
        // its weight.
        if (lambda > 1e-12 * largest && lambda > 0.0)
        {
            const double projection = eigen.eigenvectors().col(k).dot(covariance);
            explainedVariance += projection * projection / lambda;
        }
    }
    return {varianceF, std::clamp(explainedVariance / varianceF, 0.0, 1.0)};
}
}    // namespace

std::vector<double> LinearCorrelationOfLinearCombination::gradientMagnitude(const ScalarGrid& grid,
                                                                            const std::vector<float>& values,
                                                                            const std::vector<float>& weights)
{
    const Eigen::Vector3i& dims = grid.dims;
    const std::size_t steps[3] = {1, std::size_t(dims.x()), std::size_t(dims.x()) * std::size_t(dims.y())};
    double spacing[3];
    for (int a = 0; a < 3; ++a)
        spacing[a] = grid.pixelToWorld.block<3, 1>(0, a).norm();
    std::vector<double> magnitude(values.size(), 0.0);
#pragma omp parallel for if (worthThreads(values.size()))
    for (int z = 0; z < dims.z(); ++z)
        for (int y = 0; y < dims.y(); ++y)
            for (int x = 0; x < dims.x(); ++x)
            {
                const std::size_t i =
                    (std::size_t(z) * std::size_t(dims.y()) + std::size_t(y)) * std::size_t(dims.x()) + std::size_t(x);
                if (!(weights[i] > 0.0f))
                    continue;
                const int at[3] = {x, y, z};
                double squared = 0.0;
                for (int a = 0; a < 3; ++a)
                {
                    const bool below = at[a] > 0 && weights[i - steps[a]] > 0.0f;
                    const bool above = at[a] + 1 < dims[a] && weights[i + steps[a]] > 0.0f;
                    if (!below && !above)
                        continue;
                    const double high = above ? values[i + steps[a]] : values[i];
                    const double low = below ? values[i - steps[a]] : values[i];
                    // Example with 2 mm spacing and values 10, 14, 18: both neighbours give 8 / 4
                    // = 2, the upper one alone 4 / 2 = 2.
                    const double derivative = (high - low) / ((below && above ? 2.0 : 1.0) * spacing[a]);
                    squared += derivative * derivative;
                }
                magnitude[i] = std::sqrt(squared);
            }
    return magnitude;
}

double LinearCorrelationOfLinearCombination::cost(const RegistrationSamples& samples) const
{
    const ScalarGrid& grid = samples.fixed;
    const std::vector<double> gradient = gradientMagnitude(grid, samples.moving, samples.weights);
    Eigen::Vector3i tiles;
    // Rounds up: 20 voxels give 26 / 7 = 3 tiles, the last covering voxels 14 to 19, and a flat
    // axis gives 7 / 7 = 1.
    for (int a = 0; a < 3; ++a)
        tiles[a] = (grid.dims[a] + patchSize - 1) / patchSize;
    const int count = tiles.prod();
    std::vector<PatchScore> scores(std::size_t(std::max(count, 0)));
#pragma omp parallel for if (worthThreads(grid.voxelCount()))
    for (int t = 0; t < count; ++t)
    {
        const Eigen::Vector3i tile(t % tiles.x(), (t / tiles.x()) % tiles.y(), t / (tiles.x() * tiles.y()));
        const Eigen::Vector3i first = tile * patchSize;
        const Eigen::Vector3i last = (first + Eigen::Vector3i::Constant(patchSize)).cwiseMin(grid.dims);
        scores[std::size_t(t)] = scorePatch(grid, samples.moving, gradient, samples.weights, first, last);
    }
    // Weights 30 and 10 with R² 0.9 and 0.5 give 32 / 40 = 0.8, returned as −0.8 so that a better
    // match costs less.
    double weight = 0.0, explained = 0.0;
    for (const PatchScore& score : scores)
    {
        weight += score.weight;
        explained += score.weight * score.explained;
    }
    if (!(weight > 0.0))
        return std::numeric_limits<double>::quiet_NaN();
    return -explained / weight;
}
}    // namespace Revududu
