/*
 * Checks Gaussian smoothing of a float volume whose channels are interleaved voxel by voxel. An
 * impulse shows the width and the separation of the channels; a constant volume shows how values
 * fade towards the border.
 */
#include "platform/algorithms/GaussianSmoothing.h"

#include <gtest/gtest.h>

#include <cmath>

using namespace Revududu;

TEST(GaussianSmoothingTest, SpreadsAnImpulseWithTheGivenSigmaPerChannel)
{
    const Eigen::Vector3i dims(41, 31, 21);
    std::vector<float> values(std::size_t(dims.prod()) * 2, 0.0f);
    // Voxel (20, 15, 10), the middle of the grid. The nearest border is 10 voxels away, four
    // deviations, so practically nothing is lost there.
    const std::size_t centre = (std::size_t(10) * 31 + 15) * 41 + 20;
    values[2 * centre] = 1.0f;
    values[2 * centre + 1] = -2.0f;
    smoothGaussian(values, dims, 2, 2.5);

    double total = 0.0, other = 0.0;
    Eigen::Vector3d variance = Eigen::Vector3d::Zero();
    std::size_t i = 0;
    for (int z = 0; z < dims.z(); ++z)
        for (int y = 0; y < dims.y(); ++y)
            for (int x = 0; x < dims.x(); ++x, ++i)
            {
                total += values[2 * i];
                other += values[2 * i + 1];
                // The weights add up to 1, so this sum is the variance without a division; 2.5 *
                // 2.5 = 6.25 is expected.
                variance += values[2 * i] * Eigen::Vector3d(x - 20, y - 15, z - 10).cwiseAbs2();
            }
    EXPECT_NEAR(total, 1.0, 1e-5);
    EXPECT_NEAR(other, -2.0, 1e-5) << "channels are smoothed apart";
    for (int a = 0; a < 3; ++a)
        EXPECT_NEAR(variance[a], 2.5 * 2.5, 0.05) << "axis " << a;
}

TEST(GaussianSmoothingTest, ZerosBeyondTheBorderKeepNormalisedConvolutionExact)
{
    // Values 5 with weight 1 everywhere: smoothed values over smoothed weights stay 5 up to the
    // border, where both lose the same share to the zeros beyond it.
    const Eigen::Vector3i dims(12, 9, 7);
    std::vector<float> values(std::size_t(dims.prod()), 5.0f);
    std::vector<float> weights(std::size_t(dims.prod()), 1.0f);
    smoothGaussian(values, dims, 1, 3.0);
    smoothGaussian(weights, dims, 1, 3.0);
    for (std::size_t i = 0; i < values.size(); ++i)
    {
        // With a deviation of 3 on a grid only 7 slices deep, every voxel loses some weight to the
        // zeros outside.
        ASSERT_LT(weights[i], 1.0f);
        ASSERT_NEAR(values[i] / weights[i], 5.0f, 1e-4);
    }

    // These values already vary towards the border, so even slight smoothing would break the exact
    // comparison.
    std::vector<float> untouched = values;
    smoothGaussian(untouched, dims, 1, 0.0);
    EXPECT_EQ(untouched, values);
}
