/*
 * Checks the integer draws of a seeded generator in four ways: which values appear, how evenly
 * they fall, whether the extreme 64-bit bounds work, and whether equal seeds repeat. Each test
 * builds its own generator from a fixed seed, so a failure can be reproduced. Draws change the
 * generator's state, so the order of calls matters wherever two generators are compared.
 */
#include "platform/core/RandomGenerator.h"

#include <gtest/gtest.h>

#include <cstdint>
#include <limits>
#include <map>
#include <vector>

using Revududu::Random::Generator;

TEST(RandomGeneratorTest, BothBoundsAreIncludedAndNothingOutsideIsDrawn)
{
    struct Case
    {
        std::int64_t lo;
        std::int64_t hi;
    };
    // The pair {5, 5} leaves a single possible value, and {3, 0} passes the bounds in reverse,
    // which must draw from 0 to 3 as well.
    const std::vector<Case> cases = {{0, 1}, {0, 3}, {-2, 2}, {5, 5}, {3, 0}};
    for (const Case& c : cases)
    {
        SCOPED_TRACE(testing::Message() << "[" << c.lo << ", " << c.hi << "]");
        const std::int64_t lo = std::min(c.lo, c.hi);
        const std::int64_t hi = std::max(c.lo, c.hi);
        Generator generator(10);
        std::map<std::int64_t, int> seen;
        for (int i = 0; i < 2000; ++i)
            ++seen[generator.getUniformInteger(c.lo, c.hi)];
        // The map is sorted by key, so its first and last keys are the smallest and largest draws.
        // With those fixed, a size of hi - lo + 1 proves that no value between was missed: {-2, 2}
        // needs 5 keys.
        EXPECT_EQ(seen.begin()->first, lo);
        EXPECT_EQ(seen.rbegin()->first, hi);
        EXPECT_EQ(static_cast<std::int64_t>(seen.size()), hi - lo + 1);
    }
}

TEST(RandomGeneratorTest, DrawsAreUniform)
{
    // Chi-square over 10 bins with 9 degrees of freedom: 27.9 is the 0.1 % critical value.
    Generator generator(10101);
    constexpr int bins = 10;
    constexpr int draws = 100000;
    std::vector<int> counts(bins, 0);
    for (int i = 0; i < draws; ++i)
        ++counts[static_cast<std::size_t>(generator.getUniformInteger(0, bins - 1))];
    const double expected = double(draws) / bins;
    double chiSquare = 0.0;
    for (int count : counts)
        chiSquare += (count - expected) * (count - expected) / expected;
    EXPECT_LT(chiSquare, 27.9);
}

TEST(RandomGeneratorTest, HandlesTheWholeSixtyFourBitRange)
{
    constexpr auto lowest = std::numeric_limits<std::int64_t>::min();
    constexpr auto highest = std::numeric_limits<std::int64_t>::max();
    Generator generator(42);
    bool negative = false;
    bool positive = false;
    for (int i = 0; i < 64; ++i)
    {
        const std::int64_t value = generator.getUniformInteger(lowest, highest);
        negative |= value < 0;
        positive |= value > 0;
    }
    // By fair draws, 64 values of one sign would come up about once in 2^63 runs.
    EXPECT_TRUE(negative && positive);
    EXPECT_EQ(generator.getUniformInteger(highest, highest), highest);
    EXPECT_EQ(generator.getUniformInteger(lowest, lowest), lowest);
}

TEST(RandomGeneratorTest, SameSeedGivesSameDrawsThroughBothAccessPaths)
{
    Generator a(11);
    Generator b(11);
    for (int i = 0; i < 10; ++i)
        EXPECT_EQ(a.getUniformInteger(0, 999), b.getUniformInteger(0, 999));
    // Drawing straight from the engine must also find both in the same state, and leave them so
    // for the next ranged draw.
    EXPECT_EQ(a.engine()(), b.engine()());
    EXPECT_EQ(a.getUniformInteger(0, 999), b.getUniformInteger(0, 999));
}
