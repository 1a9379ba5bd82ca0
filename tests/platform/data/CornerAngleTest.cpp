#include "platform/data/CornerAngle.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <limits>
#include <numbers>

using namespace Revududu;

// Sweeps every direction of the upper half plane at many lengths, including the branch
// boundaries of the reduction (tan 3π/8, 0.66, the right angle) and angles near 0 and π.
TEST(CornerAngleTest, AgreesWithAtan2ToRounding)
{
    double worst = 0.0;
    for (int i = 0; i <= 20000; ++i)
    {
        const double theta = std::numbers::pi * i / 20000.0;
        for (double length : {1e-9, 0.37, 1.0, 42.0, 3e7})
        {
            const double crossLength = length * std::sin(theta);
            const double dot = length * std::cos(theta);
            const double expected = std::atan2(crossLength, dot);
            const double error = std::abs(cornerAngle(crossLength, dot) - expected);
            worst = std::max(worst, error / std::max(expected, 1e-300));
        }
    }
    for (double ratio : {2.41421356237309504880, 0.66, 1.0, 1e-12, 1e12})
        for (double sign : {1.0, -1.0})
        {
            const double expected = std::atan2(ratio, sign);
            worst = std::max(worst, std::abs(cornerAngle(ratio, sign) - expected) / expected);
        }
    EXPECT_LT(worst, 4 * std::numeric_limits<double>::epsilon());
}

TEST(CornerAngleTest, StraightAndVanishingCorners)
{
    EXPECT_EQ(cornerAngle(0.0, 2.0), 0.0);
    EXPECT_DOUBLE_EQ(cornerAngle(0.0, -2.0), std::numbers::pi);
    EXPECT_DOUBLE_EQ(cornerAngle(3.0, 0.0), std::numbers::pi / 2);
    EXPECT_EQ(cornerAngle(0.0, 0.0), 0.0);
}
