/*
 * Checks a 64-bit random engine by its output: known numbers for one seed and stream, different
 * sequences for different seeds or streams, and use as the generator of a standard algorithm.
 * Drawing advances the engine's state, so comparisons have to start from newly built engines.
 */
#include "platform/core/Pcg64Engine.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <array>
#include <numeric>
#include <random>

using Revududu::Random::Pcg64Engine;

TEST(Pcg64EngineTest, MatchesTheReferenceSequenceForSeed42Stream54)
{
    // The first outputs of the PCG reference implementation's pcg64 demo, seeded (42, 54).
    const std::array<std::uint64_t, 6> expected = {0x86b1da1d72062b68ULL, 0x1304aa46c9853d39ULL,
                                                   0xa3670e9e0dd50358ULL, 0xf9090e529a7dae00ULL,
                                                   0xc85b9fd837996f2cULL, 0x606121f8e3919196ULL};
    Pcg64Engine engine(42, 54);
    for (std::uint64_t value : expected)
        EXPECT_EQ(engine(), value);
}

TEST(Pcg64EngineTest, SeedAndStreamEachSelectASequence)
{
    // The engine is taken by value, so each call draws from the start of the sequence its argument
    // selects.
    auto firstDraws = [](Pcg64Engine engine) {
        std::array<std::uint64_t, 4> draws{};
        for (auto& d : draws)
            d = engine();
        return draws;
    };
    EXPECT_EQ(firstDraws(Pcg64Engine(10)), firstDraws(Pcg64Engine(10)));
    EXPECT_NE(firstDraws(Pcg64Engine(10)), firstDraws(Pcg64Engine(11)));
    EXPECT_NE(firstDraws(Pcg64Engine(10, 1)), firstDraws(Pcg64Engine(10, 2)));
}

TEST(Pcg64EngineTest, DrivesStandardShuffles)
{
    std::array<int, 20> values{};
    std::iota(values.begin(), values.end(), 0);
    auto shuffled = values;
    Pcg64Engine engine(42);
    std::shuffle(shuffled.begin(), shuffled.end(), engine);
    // The standard does not fix how std::shuffle uses its generator, so no particular order is
    // expected: the result must differ, and sorting must bring back 0 to 19.
    EXPECT_NE(shuffled, values);
    std::sort(shuffled.begin(), shuffled.end());
    EXPECT_EQ(shuffled, values);
}
