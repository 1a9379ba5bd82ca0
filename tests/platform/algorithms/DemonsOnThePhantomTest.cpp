// The demons registration on the textured phantom: a translation and a smooth sine warp are
// recovered within a fraction of a voxel, also under the weight of a ball as the refinement passes
// it, where the field on the ball's surface must not be held back by the little weight beyond.
#include "platform/algorithms/DemonsImageRegistration.h"

#include "platform/image/GlDenseDeformation.h"
#include "platform/image/SharedImageSet.h"
#include "tests/platform/algorithms/SampledTestImages.h"
#include "tools/phantoms/Phantoms.h"

#include <gtest/gtest.h>

#include <cmath>
#include <numbers>

namespace Revududu
{
namespace
{
constexpr double phantomVoxel = 2.0;
constexpr double phantomBallRadius = 14.0;

using Warp = std::function<Eigen::Vector3d(const Eigen::Vector3d&)>;

Eigen::Vector3d phantomTranslation(const Eigen::Vector3d&)
{
    return {2.5, -1.5, 1.0};
}

/// Up to 3 mm, one period over the volume along each axis.
Eigen::Vector3d sineWarp(const Eigen::Vector3d& p)
{
    const double w = 2.0 * std::numbers::pi / 64.0;
    return {3.0 * std::sin(w * p.z()), 2.0 * std::cos(w * p.x()), 1.5 * std::sin(w * p.y())};
}

/// The field u with second(p + u(p)) = first(p) when second(q) = first(q − s(q)): u = s(p + u).
Eigen::Vector3d trueField(const Warp& warp, const Eigen::Vector3d& p)
{
    Eigen::Vector3d u = Eigen::Vector3d::Zero();
    for (int i = 0; i < 50; ++i)
        u = warp(p + u);
    return u;
}

/// The refinement's crop weight around a ball: 1 up to 2 mm beyond its surface, then e^(−d/2).
double ballWeight(const Eigen::Vector3d& p)
{
    const double d = p.norm() - phantomBallRadius;
    return d > 2.0 ? std::exp(-d / 2.0) : 1.0;
}

struct PhantomWarpCase
{
    const char* name;
    Warp warp;
    double alpha;
    bool weighted;
    /// Largest RMS distance from the true field, in voxels, over the phantom's body (the ball's
    /// surface when weighted).
    double tolerance;
};

void PrintTo(const PhantomWarpCase& c, std::ostream* out)
{
    *out << c.name;
}

class DemonsOnThePhantom : public testing::TestWithParam<PhantomWarpCase>
{
};

TEST_P(DemonsOnThePhantom, RecoversTheWarp)
{
    const PhantomWarpCase& c = GetParam();
    const ImageDescriptorWorld grid = Testing::gridOf({36, 32, 28}, phantomVoxel);
    auto first = Testing::setOf({Testing::sampledImage(grid, {Phantoms::texturedIntensity})});
    auto second = Testing::setOf({Testing::sampledImage(
        grid, {[&](const Eigen::Vector3d& q) { return Phantoms::texturedIntensity(q - c.warp(q)); }})});
    DemonsImageRegistration demons(first.get(), second.get(), true);
    demons.alpha.setValue(c.alpha);
    // Enough levels and iterations to converge on these few voxels: what is tested is where the
    // field settles, not how fast.
    demons.numLevels.setValue(3);
    demons.iterationsPerLevel.setValue(30);
    if (c.weighted)
        demons.setWeightImage(Testing::sampledImage(grid, {ballWeight}));
    demons.compute();
    ASSERT_EQ(demons.status(), Algorithm::Success);

    double squares = 0.0;
    int count = 0;
    for (double x = -24; x <= 24; x += 2)
        for (double y = -18; y <= 18; y += 2)
            for (double z = -12; z <= 12; z += 2)
            {
                Eigen::Vector3d p(x, y, z);
                if (c.weighted && p.norm() == 0.0)
                    continue;
                if (c.weighted)
                    p = phantomBallRadius * p.normalized();
                const Eigen::Vector3d u = demons.deformation()->transformPoint(p) - p;
                squares += (u - trueField(c.warp, p)).squaredNorm();
                ++count;
            }
    EXPECT_LT(std::sqrt(squares / count) / phantomVoxel, c.tolerance);
}

INSTANTIATE_TEST_SUITE_P(
    Warps, DemonsOnThePhantom,
    testing::Values(PhantomWarpCase{"Translation", phantomTranslation, 1.0, false, 0.15},
                    PhantomWarpCase{"TranslationAtTheSurfaceOfAWeightedBall", phantomTranslation, 2.0, true, 0.15},
                    PhantomWarpCase{"SineWarp", sineWarp, 1.0, false, 0.3},
                    PhantomWarpCase{"SineWarpAtTheSurfaceOfAWeightedBall", sineWarp, 2.0, true, 0.35}),
    [](const auto& info) { return std::string(info.param.name); });
}    // namespace
}    // namespace Revududu
