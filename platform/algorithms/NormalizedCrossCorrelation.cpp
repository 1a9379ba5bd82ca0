/*
 * Computes a negated, weighted correlation coefficient from six running sums, so that a minimiser
 * can use it directly. Each slice gathers its own sums, possibly in parallel; these are then added
 * serially and turned into means, variances and a covariance. Input without weight or contrast
 * yields NaN, which callers must test for.
 */
#include "platform/algorithms/NormalizedCrossCorrelation.h"

#include "platform/algorithms/WorthThreads.h"

#include <array>
#include <cmath>
#include <limits>

namespace Revududu
{
double NormalizedCrossCorrelation::cost(const RegistrationSamples& samples) const
{
    const std::vector<float>& fixed = samples.fixed.values;
    const std::vector<float>& moving = samples.moving;
    const std::vector<float>& weights = samples.weights;
    const int slices = samples.fixed.dims.z();
    const std::size_t sliceSize = std::size_t(samples.fixed.dims.x()) * std::size_t(samples.fixed.dims.y());

    // Sums per slice, added up in slice order, so the result does not depend on the number of
    // threads.
    enum Sum
    {
        W,
        F,
        M,
        FF,
        MM,
        FM,
        Count
    };
    std::vector<std::array<double, Count>> perSlice(std::size_t(slices), std::array<double, Count>{});
#pragma omp parallel for if (worthThreads(samples.fixed.voxelCount()))
    for (int z = 0; z < slices; ++z)
    {
        // Each iteration fills a local array and writes only its own slice's entry, so no locking
        // is needed.
        std::array<double, Count> s{};
        const std::size_t begin = std::size_t(z) * sliceSize;
        for (std::size_t i = begin; i < begin + sliceSize; ++i)
        {
            // Skipping also keeps a NaN or infinite value under zero weight out of the sums, since
            // 0 · NaN is NaN.
            const double w = weights[i];
            if (w == 0.0)
                continue;
            const double f = fixed[i];
            const double m = moving[i];
            s[W] += w;
            s[F] += w * f;
            s[M] += w * m;
            s[FF] += w * f * f;
            s[MM] += w * m * m;
            s[FM] += w * f * m;
        }
        perSlice[std::size_t(z)] = s;
    }
    std::array<double, Count> total{};
    for (const auto& s : perSlice)
        for (int k = 0; k < Count; ++k)
            total[std::size_t(k)] += s[std::size_t(k)];

    // Written as a negation so that a NaN total is rejected too.
    if (!(total[W] > 0.0))
        return std::numeric_limits<double>::quiet_NaN();
    const double meanF = total[F] / total[W];
    const double meanM = total[M] / total[W];
    const double varianceF = total[FF] / total[W] - meanF * meanF;
    const double varianceM = total[MM] / total[W] - meanM * meanM;
    const double covariance = total[FM] / total[W] - meanF * meanM;
    // What rounding leaves of the variance of a constant image is no contrast.
    constexpr double noContrast = 1e-10;
    // The limit is relative to the mean square: an image around 1000 has a mean square near 1e6
    // and needs a variance above about 1e-4. Passing it also keeps the root below positive.
    if (!(varianceF > noContrast * total[FF] / total[W] && varianceM > noContrast * total[MM] / total[W]))
        return std::numeric_limits<double>::quiet_NaN();
    // With equal weights, fixed 0, 1, 2 and moving 0, 2, 4 give variances 2/3 and 8/3 and
    // covariance 4/3, hence −1.
    return -covariance / std::sqrt(varianceF * varianceM);
}
}    // namespace Revududu
