/*
 * Computes every window's statistics at once by filtering instead of looping over windows: six
 * weighted product images are built, smoothed with the same Gaussian, and combined voxel by voxel
 * into a correlation. Dividing by the smoothed weights turns the smoothed sums into window means,
 * which also makes up for the zero border and for gaps in the weights.
 */
#include "platform/algorithms/LocalNormalizedCrossCorrelation.h"

#include "platform/algorithms/GaussianFilter.h"

#include <cmath>
#include <limits>

namespace Revududu
{
double LocalNormalizedCrossCorrelation::cost(const RegistrationSamples& samples) const
{
    const std::vector<float>& fixed = samples.fixed.values;
    const std::vector<float>& moving = samples.moving;
    const std::vector<float>& weights = samples.weights;
    const std::size_t n = fixed.size();

    // The window means are taken about the weighted global means, so that the products lose
    // no precision to large intensities.
    double total = 0.0, meanF = 0.0, meanM = 0.0;
    for (std::size_t i = 0; i < n; ++i)
    {
        total += weights[i];
        meanF += weights[i] * double(fixed[i]);
        meanM += weights[i] * double(moving[i]);
    }
    if (!(total > 0.0))
        return std::numeric_limits<double>::quiet_NaN();
    meanF /= total;
    meanM /= total;

    std::vector<double> w(n), f(n), m(n), ff(n), mm(n), fm(n);
    for (std::size_t i = 0; i < n; ++i)
    {
        const double wi = weights[i];
        const double fi = wi == 0.0 ? 0.0 : double(fixed[i]) - meanF;
        const double mi = wi == 0.0 ? 0.0 : double(moving[i]) - meanM;
        w[i] = wi;
        f[i] = wi * fi;
        m[i] = wi * mi;
        ff[i] = wi * fi * fi;
        mm[i] = wi * mi * mi;
        fm[i] = wi * fi * mi;
    }
    const Eigen::Vector3i& dims = samples.fixed.dims;
    // An axis of a single voxel has no neighbours to average, so its sigma is 0.
    Eigen::Vector3d sigma = Eigen::Vector3d::Constant(windowSigma);
    for (int a = 0; a < 3; ++a)
        if (dims[a] <= 1)
            sigma[a] = 0.0;
    gaussianFilterEach<double>({&w, &f, &m, &ff, &mm, &fm}, dims, sigma, GaussianBorder::Zero);

    double sum = 0.0;
    for (std::size_t i = 0; i < n; ++i)
    {
        if (weights[i] == 0.0 || !(w[i] > 0.0))
            continue;
        const double localF = f[i] / w[i], localM = m[i] / w[i];
        // Mean of the squares minus square of the mean: equal weights on 1 and 3 give 5 − 4 = 1.
        const double varianceF = ff[i] / w[i] - localF * localF;
        const double varianceM = mm[i] / w[i] - localM * localM;
        const double covariance = fm[i] / w[i] - localF * localM;
        // What rounding leaves of the variance of a flat window is no contrast.
        constexpr double noContrast = 1e-10;
        // A skipped window adds 0, but its weight stays in `total` and pulls the average towards
        // 0. Passing both tests also means both variances under the root are positive.
        if (varianceF > noContrast * ff[i] / w[i] && varianceM > noContrast * mm[i] / w[i])
            sum += weights[i] * covariance / std::sqrt(varianceF * varianceM);
    }
    return -sum / total;
}
}    // namespace Revududu
