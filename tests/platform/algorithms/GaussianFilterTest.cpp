#include "platform/algorithms/GaussianFilter.h"

#include <gtest/gtest.h>

#include <cmath>
#include <numeric>

namespace Revududu
{
namespace
{
TEST(GaussianFilter, AnImpulseSpreadsToAGaussianOfTheGivenDeviationPerAxis)
{
    const Eigen::Vector3i dims(41, 31, 21);
    std::vector<double> values(std::size_t(dims.prod()), 0.0);
    const Eigen::Vector3i centre(20, 15, 10);
    auto index = [&](int x, int y, int z) { return std::size_t((z * dims.y() + y) * dims.x() + x); };
    values[index(centre.x(), centre.y(), centre.z())] = 1.0;
    const Eigen::Vector3d sigma(3.0, 2.0, 0.0);
    gaussianFilter(values, dims, sigma);

    EXPECT_NEAR(std::accumulate(values.begin(), values.end(), 0.0), 1.0, 1e-12);
    // Second moments along each axis give the deviations back, less the 1 % that the cut at
    // three deviations takes; z is left alone.
    Eigen::Vector3d moments = Eigen::Vector3d::Zero();
    for (int z = 0; z < dims.z(); ++z)
        for (int y = 0; y < dims.y(); ++y)
            for (int x = 0; x < dims.x(); ++x)
                moments += values[index(x, y, z)] * (Eigen::Vector3i(x, y, z) - centre).cast<double>().cwiseAbs2();
    EXPECT_NEAR(std::sqrt(moments.x()), 3.0 * 0.99, 0.01);
    EXPECT_NEAR(std::sqrt(moments.y()), 2.0 * 0.99, 0.01);
    EXPECT_EQ(moments.z(), 0.0);
}

TEST(GaussianFilter, TheBorderRepeatsSoRampsAndConstantsStay)
{
    const Eigen::Vector3i dims(9, 8, 7);
    std::vector<float> ramp(std::size_t(dims.prod()));
    for (std::size_t i = 0; i < ramp.size(); ++i)
        ramp[i] = float(5.0 + 0.5 * double(i % 9));
    std::vector<float> smoothed = ramp;
    gaussianFilter(smoothed, dims, Eigen::Vector3d(1.0, 1.5, 2.0));
    for (std::size_t i = 0; i < ramp.size(); ++i)
    {
        const int x = int(i % 9);
        // Far enough from the border along x the ramp is kept exactly; the border values move
        // towards the inside only.
        if (x >= 3 && x <= 5)
            EXPECT_NEAR(smoothed[i], ramp[i], 1e-5);
        else
            EXPECT_LE(std::abs(smoothed[i] - 7.0f), std::abs(ramp[i] - 7.0f) + 1e-5f);
    }
}
}    // namespace
}    // namespace Revududu
