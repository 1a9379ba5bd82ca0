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

TEST(GaussianFilter, VolumesFilteredTogetherAreSmoothedApart)
{
    const Eigen::Vector3i dims(41, 31, 21);
    std::vector<float> first(std::size_t(dims.prod()), 0.0f);
    std::vector<float> second(first.size(), 0.0f);
    const std::size_t centre = (std::size_t(10) * 31 + 15) * 41 + 20;
    first[centre] = 1.0f;
    second[centre] = -2.0f;
    gaussianFilterEach(std::vector<std::vector<float>*>{&first, &second}, dims, Eigen::Vector3d::Constant(2.5),
                       GaussianBorder::Zero);

    Eigen::Vector3d variance = Eigen::Vector3d::Zero();
    std::size_t i = 0;
    for (int z = 0; z < dims.z(); ++z)
        for (int y = 0; y < dims.y(); ++y)
            for (int x = 0; x < dims.x(); ++x, ++i)
            {
                variance += first[i] * Eigen::Vector3d(x - 20, y - 15, z - 10).cwiseAbs2();
                ASSERT_NEAR(second[i], -2.0f * first[i], 1e-6f);
            }
    EXPECT_NEAR(std::accumulate(first.begin(), first.end(), 0.0), 1.0, 1e-5);
    for (int a = 0; a < 3; ++a)
        EXPECT_NEAR(variance[a], 2.5 * 2.5, 0.05) << "axis " << a;
}

TEST(GaussianFilter, ZerosBeyondTheBorderKeepNormalisedConvolutionExact)
{
    // Values 5 with weight 1 everywhere: smoothed values over smoothed weights stay 5 up to the
    // border, where both lose the same share to the zeros beyond it.
    const Eigen::Vector3i dims(12, 9, 7);
    std::vector<float> values(std::size_t(dims.prod()), 5.0f);
    std::vector<float> weights(std::size_t(dims.prod()), 1.0f);
    gaussianFilter(values, dims, Eigen::Vector3d::Constant(3.0), GaussianBorder::Zero);
    gaussianFilter(weights, dims, Eigen::Vector3d::Constant(3.0), GaussianBorder::Zero);
    for (std::size_t i = 0; i < values.size(); ++i)
    {
        ASSERT_LT(weights[i], 1.0f);
        ASSERT_NEAR(values[i] / weights[i], 5.0f, 1e-4);
    }

    std::vector<float> untouched = values;
    gaussianFilter(untouched, dims, Eigen::Vector3d::Zero(), GaussianBorder::Zero);
    EXPECT_EQ(untouched, values);
}

TEST(GaussianFilter, WideLinesAreFilteredInTilesLikeNarrowOnes)
{
    // 300 voxels per row: the y and z passes cut each step into tiles; the result must be the
    // same as filtering every row on its own, which a transposed volume checks.
    const Eigen::Vector3i dims(300, 5, 4);
    std::vector<double> values(std::size_t(dims.prod()));
    for (std::size_t i = 0; i < values.size(); ++i)
        values[i] = std::sin(0.37 * double(i)) + double(i % 7);
    std::vector<double> transposed(values.size());
    for (int z = 0; z < dims.z(); ++z)
        for (int y = 0; y < dims.y(); ++y)
            for (int x = 0; x < dims.x(); ++x)
                transposed[std::size_t((x * dims.y() + y) * dims.z() + z)] = values[std::size_t((z * dims.y() + y) * dims.x() + x)];
    gaussianFilter(values, dims, Eigen::Vector3d(0.0, 1.2, 0.8));
    gaussianFilter(transposed, Eigen::Vector3i(dims.z(), dims.y(), dims.x()), Eigen::Vector3d(0.8, 1.2, 0.0));
    for (int z = 0; z < dims.z(); ++z)
        for (int y = 0; y < dims.y(); ++y)
            for (int x = 0; x < dims.x(); ++x)
                ASSERT_NEAR(transposed[std::size_t((x * dims.y() + y) * dims.z() + z)],
                            values[std::size_t((z * dims.y() + y) * dims.x() + x)], 1e-12);
}
}    // namespace
}    // namespace Revududu
