// The least-squares affine fit of point pairs.
#include "platform/core/FitAffineTransform.h"

#include <Eigen/Geometry>

#include <gtest/gtest.h>

#include <random>

using namespace Revududu;

namespace
{
// Mixes unequal scaling, shear and a translation, so a fit limited to rigid motions could not
// reproduce it. The last row stays 0 0 0 1 from the identity.
Eigen::Matrix4d someAffine()
{
    Eigen::Matrix4d a = Eigen::Matrix4d::Identity();
    a.topLeftCorner<3, 3>() << 1.2, 0.1, -0.3, 0.0, 0.9, 0.2, 0.4, -0.1, 1.1;
    a.topRightCorner<3, 1>() << 5.0, -2.0, 3.0;
    return a;
}

// The fixed seed gives the same engine sequence on each run. Coordinates range over -10 to 10 on
// each axis, so the points spread in three dimensions, as a unique affine fit needs.
std::vector<Eigen::Vector3d> randomPoints(int n, unsigned seed)
{
    std::mt19937 random{seed};
    std::uniform_real_distribution<double> uniform(-10.0, 10.0);
    std::vector<Eigen::Vector3d> points;
    for (int i = 0; i < n; ++i)
        points.emplace_back(uniform(random), uniform(random), uniform(random));
    return points;
}

std::vector<Eigen::Vector3d> mapped(const Eigen::Matrix4d& a, const std::vector<Eigen::Vector3d>& points)
{
    std::vector<Eigen::Vector3d> out;
    for (const Eigen::Vector3d& p : points)
        out.push_back((a * p.homogeneous()).head<3>());
    return out;
}
}    // namespace

TEST(FitAffineTransform, RecoversAnAffineMapFromFourPairsOn)
{
    // An affine map has twelve unknowns and each pair gives three equations, so 4 pairs just
    // determine it. With 5 or 50 the system is overdetermined but consistent, so the residual is
    // still zero.
    for (int n : {4, 5, 50})
    {
        const std::vector<Eigen::Vector3d> source = randomPoints(n, 1);
        double residual = -1.0;
        const Eigen::Matrix4d fit = Math::fitAffineTransform(source, mapped(someAffine(), source), {}, &residual);
        EXPECT_TRUE(fit.isApprox(someAffine(), 1e-9)) << n << "\n" << fit;
        EXPECT_NEAR(residual, 0.0, 1e-9);
    }
}

TEST(FitAffineTransform, MinimisesTheWeightedSquaredDistances)
{
    const std::vector<Eigen::Vector3d> source = randomPoints(30, 2);
    std::vector<Eigen::Vector3d> target = mapped(someAffine(), source);
    // One outlier: without weight it pulls the fit, with weight 0 it is ignored.
    target[0] += Eigen::Vector3d(50, 0, 0);
    std::vector<double> weights(30, 1.0);
    weights[0] = 0.0;
    EXPECT_TRUE(Math::fitAffineTransform(source, target, weights).isApprox(someAffine(), 1e-9));
    double residual = 0.0;
    const Eigen::Matrix4d pulled = Math::fitAffineTransform(source, target, {}, &residual);
    EXPECT_FALSE(pulled.isApprox(someAffine(), 1e-3));
    EXPECT_GT(residual, 1.0);
    // No affine map comes closer than the least-squares one.
    auto cost = [&](const Eigen::Matrix4d& a) {
        double sum = 0.0;
        for (std::size_t i = 0; i < source.size(); ++i)
            sum += ((a * source[i].homogeneous()).head<3>() - target[i]).squaredNorm();
        return sum;
    };
    // Moves one of the twelve free entries at a time and puts it back before the next, so each
    // check differs from the fit in that entry alone. The cost is a convex quadratic in these
    // entries, so a step away from its minimum raises it.
    Eigen::Matrix4d nudged = pulled;
    for (int r = 0; r < 3; ++r)
        for (int c = 0; c < 4; ++c)
        {
            nudged(r, c) += 1e-3;
            EXPECT_GT(cost(nudged), cost(pulled));
            nudged(r, c) = pulled(r, c);
        }
}

TEST(FitAffineTransform, BadInputGivesTheIdentity)
{
    const std::vector<Eigen::Vector3d> three = randomPoints(3, 3);
    const std::vector<Eigen::Vector3d> four = randomPoints(4, 4);
    double residual = -1.0;
    // Three pairs give nine equations for twelve unknowns, so no unique map exists; the residual
    // must still be written, as 0 in place of -1.
    EXPECT_EQ(Math::fitAffineTransform(three, mapped(someAffine(), three), {}, &residual), Eigen::Matrix4d::Identity());
    EXPECT_EQ(residual, 0.0);
    EXPECT_EQ(Math::fitAffineTransform(four, three), Eigen::Matrix4d::Identity());
    EXPECT_EQ(Math::fitAffineTransform(four, four, {1.0, 2.0}), Eigen::Matrix4d::Identity());
}
