/*
 * Compares the squared Euclidean distance transform with an exhaustive search on random feature
 * flags. Each parameter set gives a grid and a feature density; the flags drawn from it go to both
 * calculations, whose results must agree voxel by voxel in the same x-fastest order. A separate
 * test covers flags that do not fit the grid and a grid without voxels.
 */
#include "platform/algorithms/EuclideanDistanceTransform.h"

#include <gtest/gtest.h>

#include <cmath>
#include <limits>
#include <random>

namespace Revududu
{
namespace
{
struct TransformGrid
{
    Eigen::Vector3i dims;
    Eigen::Vector3d spacing;
    // Probability that a voxel is a feature, from 0 for none to 1 for all.
    double featureDensity;
};

/// The squared distance of every voxel to the nearest feature, by trying every feature.
std::vector<double> bruteForce(const std::vector<unsigned char>& feature, const TransformGrid& g)
{
    std::vector<Eigen::Vector3d> features;
    std::vector<Eigen::Vector3d> centres;
    for (int z = 0; z < g.dims.z(); ++z)
        for (int y = 0; y < g.dims.y(); ++y)
            for (int x = 0; x < g.dims.x(); ++x)
            {
                const Eigen::Vector3d p = Eigen::Vector3d(x, y, z).cwiseProduct(g.spacing);
                // The number of centres stored so far doubles as the index of the current voxel,
                // so the centre must be appended after this test.
                if (feature[centres.size()])
                    features.push_back(p);
                centres.push_back(p);
            }
    // Without any feature the infinity remains, which is also what the transform has to return.
    std::vector<double> squared(centres.size(), std::numeric_limits<double>::infinity());
    for (std::size_t i = 0; i < centres.size(); ++i)
        for (const Eigen::Vector3d& f : features)
            squared[i] = std::min(squared[i], (centres[i] - f).squaredNorm());
    return squared;
}

class EuclideanDistanceTransformTest : public ::testing::TestWithParam<TransformGrid>
{
};

TEST_P(EuclideanDistanceTransformTest, EqualsTheDistanceToTheNearestFeatureEverywhere)
{
    const TransformGrid g = GetParam();
    // The fixed seed gives the same flags on every run.
    std::mt19937 random(7);
    std::bernoulli_distribution isFeature(g.featureDensity);
    std::vector<unsigned char> feature(std::size_t(g.dims.prod()));
    for (unsigned char& f : feature)
        f = isFeature(random);
    const std::vector<double> expected = bruteForce(feature, g);
    const std::vector<double> squared = squaredEuclideanDistanceTransform(feature, g.dims, g.spacing);
    ASSERT_EQ(squared.size(), expected.size());
    for (std::size_t i = 0; i < squared.size(); ++i)
    {
        // Infinity minus infinity is NaN, which EXPECT_NEAR would reject, so voxels without a
        // reachable feature are checked apart.
        if (std::isinf(expected[i]))
            EXPECT_TRUE(std::isinf(squared[i])) << i;
        else
            EXPECT_NEAR(squared[i], expected[i], 1e-9 * (1.0 + expected[i])) << i;
    }
}

// Covers uneven spacings, a single slice, a single row along z, a grid of 990 voxels with about
// two features, and one with none.
INSTANTIATE_TEST_SUITE_P(Grids, EuclideanDistanceTransformTest,
                         ::testing::Values(TransformGrid{{21, 13, 9}, {2.5, 1.0, 0.8}, 0.01},
                                           TransformGrid{{21, 13, 9}, {2.5, 1.0, 0.8}, 0.3},
                                           TransformGrid{{17, 19, 1}, {0.7, 1.9, 1.0}, 0.02},
                                           TransformGrid{{1, 1, 40}, {1.0, 1.0, 0.3}, 0.05},
                                           TransformGrid{{33, 5, 6}, {1.0, 1.0, 1.0}, 0.002},
                                           TransformGrid{{6, 7, 8}, {1.0, 1.0, 1.0}, 0.0}));

TEST(EuclideanDistanceTransformRefusal, GivesNothingForFlagsThatDoNotMatchTheGrid)
{
    // Five flags cannot fill the eight voxels; in the next line the count of zero does match the
    // grid, yet the result must be empty too.
    EXPECT_TRUE(squaredEuclideanDistanceTransform(std::vector<unsigned char>(5), {2, 2, 2}, {1, 1, 1}).empty());
    EXPECT_TRUE(squaredEuclideanDistanceTransform({}, {0, 2, 2}, {1, 1, 1}).empty());
}
}    // namespace
}    // namespace Revududu
