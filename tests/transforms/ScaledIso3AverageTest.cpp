/*
 * Checks averageScaledIso3 field by field: translations add up by weight, scales combine through
 * weighted logarithms, rotations through a weighted mean rotation, and centres as a mean over the
 * transforms that have one. Weights are optional. Two of the tests run tables of named cases, and
 * the shared constants below serve as inputs and expected results. The last test passes a weight
 * list whose length does not match the transforms.
 */
#include "transforms/ScaledIso3.h"

#include "platform/core/ScopedLogCapture.h"
#include "tests/support/ScaledIso3Expectations.h"

#include <gtest/gtest.h>

#include <cmath>

using namespace Revududu;
using Revududu::Testing::translationBy;
using Revududu::Testing::expectSameFields;
using Revududu::Testing::rotationAbout;

namespace
{
using Weights = std::optional<std::vector<double>>;

const ScaledIso3 centred({1, 2, 3}, rotationAbout({0, 0, 1}, 0.4), {4, -2, 1}, 1.5);
// The centre is present and lies at zero, which is not the same as having none; the results for no
// transforms and for mismatched weights are held to this value.
const ScaledIso3 identityAtOrigin{std::optional<Eigen::Vector3d>(Eigen::Vector3d::Zero())};
}    // namespace

TEST(ScaledIso3AverageTest, AveragesWithUnnormalisedWeights)
{
    struct Case
    {
        const char* name;
        std::vector<ScaledIso3> transforms;
        Weights weights;
        ScaledIso3 expected;
    };
    // Without weights each of n transforms counts 1/n; given weights enter translation and scale
    // as they stand, so 2 and 2 give 4t and exp(2 ln 1.5 + 2 ln 1.5) = 1.5^4. The centre is
    // divided by the weight of the centred transforms: (0.25 · (2, 0, 0) + 0.25 · (0, 4, 0)) / 0.5
    // = (1, 2, 0). If that weight is 0 there is nothing to divide by, and the result has no
    // centre.
    const std::vector<Case> cases = {
        {"no transforms: identity centred at the origin", {}, std::nullopt, identityAtOrigin},
        {"one centred transform is itself", {centred}, std::nullopt, centred},
        {"two centre-less: mean translation, no centre",
         {translationBy({2, 0, 0}), translationBy({0, 4, 2})},
         std::nullopt,
         translationBy({1, 2, 1})},
        {"weights 2, 2: centre kept, translation 4t, scale s^4",
         {centred, centred},
         Weights(std::vector<double>{2.0, 2.0}),
         ScaledIso3(*centred.center, centred.rotation, 4.0 * centred.translation, std::pow(1.5, 4))},
        {"weight 0.5: half the translation, square root of the scale",
         {centred},
         Weights(std::vector<double>{0.5}),
         ScaledIso3(*centred.center, centred.rotation, 0.5 * centred.translation, std::sqrt(1.5))},
        {"centre from centred transforms only, normalised by their weight",
         {ScaledIso3({2, 0, 0}, Eigen::Matrix3d::Identity(), {0, 0, 0}, 2.0), translationBy({0, 0, 6}),
          ScaledIso3({0, 4, 0}, Eigen::Matrix3d::Identity(), {0, 0, 0}, 8.0)},
         Weights(std::vector<double>{0.25, 0.5, 0.25}),
         // Scale: exp(0.25 ln 2 + 0.5 ln 1 + 0.25 ln 8) = 2: the centre-less scale field (1) enters too.
         ScaledIso3({1, 2, 0}, Eigen::Matrix3d::Identity(), {0, 0, 3}, 2.0)},
        {"zero total weight on the centres: a pure translation",
         {centred, translationBy({0, 0, 2})},
         Weights(std::vector<double>{0.0, 1.0}),
         translationBy({0, 0, 2})},
        {"opposite rotations average to none",
         {ScaledIso3({0, 0, 0}, rotationAbout({1, 0, 0}, 0.3), {0, 0, 0}, 1.0),
          ScaledIso3({0, 0, 0}, rotationAbout({1, 0, 0}, -0.3), {0, 0, 0}, 1.0)},
         std::nullopt,
         identityAtOrigin},
    };
    for (const Case& c : cases)
    {
        SCOPED_TRACE(c.name);
        expectSameFields(averageScaledIso3(c.transforms, c.weights), c.expected, 1e-9);
    }
}

TEST(ScaledIso3AverageTest, RotationIsTheWeightedMeanRotation)
{
    const ScaledIso3 a({0, 0, 0}, rotationAbout({0, 0, 1}, 0.0), {0, 0, 0}, 1.0);
    const ScaledIso3 b({0, 0, 0}, rotationAbout({0, 0, 1}, 1.0), {0, 0, 0}, 1.0);
    // No weights are given, so turns of 0 and 1 radian about z must meet at 0.5.
    const ScaledIso3 mean = averageScaledIso3({a, b});
    EXPECT_TRUE(mean.rotation.isApprox(rotationAbout({0, 0, 1}, 0.5), 1e-12));
}

TEST(ScaledIso3AverageTest, ScalesOutsideTheLogarithmsDomain)
{
    auto scaled = [](double s) { return ScaledIso3({0, 0, 0}, Eigen::Matrix3d::Identity(), {0, 0, 0}, s); };
    struct Case
    {
        const char* name;
        std::vector<ScaledIso3> transforms;
        Weights weights;
        double expectedScale;    // NaN: not a number
    };
    const double nan = std::nan("");
    // ln(−1) is not a number. ln 0 is minus infinity, so with a positive weight it drives the
    // result to exp(−∞) = 0; with weight 0 the product 0 · −∞ would be NaN, so that transform must
    // be left out of the sum to reach 4.
    const std::vector<Case> cases = {
        {"a negative scale", {scaled(-1.0)}, std::nullopt, nan},
        {"a zero scale with positive weight", {scaled(0.0), scaled(4.0)}, std::nullopt, 0.0},
        {"a zero scale with weight 0 takes no part", {scaled(0.0), scaled(4.0)}, Weights(std::vector<double>{0.0, 1.0}),
         4.0},
    };
    for (const Case& c : cases)
    {
        SCOPED_TRACE(c.name);
        const double scale = averageScaledIso3(c.transforms, c.weights).scale;
        // NaN compares unequal even to itself, so it needs a check of its own.
        if (std::isnan(c.expectedScale))
            EXPECT_TRUE(std::isnan(scale)) << scale;
        else
            EXPECT_DOUBLE_EQ(scale, c.expectedScale);
    }
}

TEST(ScaledIso3AverageTest, WeightsOfAnotherLengthGiveTheIdentityWithAWarning)
{
    // Must exist before the call below, so that the warning is caught.
    ScopedLogCapture capture;
    expectSameFields(averageScaledIso3({centred, centred}, Weights(std::vector<double>{1.0})), identityAtOrigin, 0.0);
    ASSERT_EQ(capture.messages(Log::Warning).size(), 1u);
    EXPECT_EQ(capture.messages(Log::Warning)[0].category, "");
}
