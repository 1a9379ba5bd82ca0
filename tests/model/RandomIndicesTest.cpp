/*
 * Checks getRandomIndices, which returns a set of k distinct indices from 0 to n - 1, or the full
 * range once k reaches n. Every test seeds its own generator, so runs repeat exactly. Besides the
 * returned set, the tests check whether the generator was advanced at all.
 */
#include "model/RandomIndices.h"

#include "platform/core/ScopedLogCapture.h"

#include <gtest/gtest.h>

using namespace Revududu;
using RivizedPluginUtils::getRandomIndices;

namespace
{
std::set<int> range(int n)
{
    std::set<int> all;
    for (int i = 0; i < n; ++i)
        all.insert(i);
    return all;
}

// True when the generator has made no draw since it was seeded with `seed`.
bool untouched(Random::Generator& generator, std::uint64_t seed)
{
    // The comparison itself takes one number from the generator under test, so call this only
    // after the last use of that generator.
    Random::Generator fresh(seed);
    return generator.engine()() == fresh.engine()();
}
}    // namespace

TEST(RandomIndicesTest, DrawsTheWantedNumberOfDistinctIndices)
{
    struct Case
    {
        int n;
        int k;
        std::size_t expectedSize;
        bool draws;
    };
    const std::vector<Case> cases = {
        {10, 3, 3, true},     // insertion
        {10, 5, 5, true},     // exactly half: insertion
        {10, 8, 8, true},     // removal
        {10, 9, 9, true},     // removal
        {1000, 999, 999, true},
        {5, 5, 5, false},     // all, no draw
        {5, 9, 5, false},     // all, no draw
        {1, 0, 0, false},
        {0, 3, 0, false},
        {10, 0, 0, false},
    };
    for (const Case& c : cases)
    {
        SCOPED_TRACE(testing::Message() << "n " << c.n << ", k " << c.k);
        // The seed must be the one handed to the untouched check below.
        Random::Generator generator(10101);
        const std::set<int> indices = getRandomIndices(c.n, c.k, generator);
        EXPECT_EQ(indices.size(), c.expectedSize);
        // Reading begin or rbegin of an empty set is undefined, hence the guard.
        if (!indices.empty())
        {
            EXPECT_GE(*indices.begin(), 0);
            EXPECT_LT(*indices.rbegin(), c.n);
        }
        // For n 5 and k 9 this expects 0 to 4; for n 0 both sets are empty.
        if (c.k >= c.n)
        {
            EXPECT_EQ(indices, range(c.n));
        }
        EXPECT_EQ(untouched(generator, 10101), !c.draws);
    }
}

TEST(RandomIndicesTest, TheSameGeneratorStateGivesTheSameSubset)
{
    for (int k : {3, 8})
    {
        SCOPED_TRACE(k);
        Random::Generator a(42);
        Random::Generator b(42);
        const std::set<int> first = getRandomIndices(10, k, a);
        EXPECT_EQ(first, getRandomIndices(10, k, b));
        // Drawn again from the advanced generator, the subset is (almost surely) another one.
        Random::Generator c(42);
        getRandomIndices(10, k, c);
        std::set<int> later;
        // The empty test lets the loop start, since an empty set already differs from the first
        // subset.
        for (int i = 0; i < 5 && (later.empty() || later == first); ++i)
            later = getRandomIndices(10, k, c);
        EXPECT_NE(later, first);
    }
}

TEST(RandomIndicesTest, EveryIndexCanBeDrawn)
{
    Random::Generator generator(7);
    std::set<int> seen;
    // With even draws an index is missed in all rounds with a chance of 0.9^200, about 7e-10.
    for (int round = 0; round < 200; ++round)
    {
        const std::set<int> drawn = getRandomIndices(20, 2, generator);
        seen.insert(drawn.begin(), drawn.end());
    }
    EXPECT_EQ(seen, range(20));
}

TEST(RandomIndicesTest, NegativeCountsGiveNothingWithAWarning)
{
    ScopedLogCapture capture;
    Random::Generator generator(1);
    EXPECT_TRUE(getRandomIndices(10, -1, generator).empty());
    EXPECT_TRUE(getRandomIndices(-3, 2, generator).empty());
    EXPECT_EQ(capture.messages(Log::Warning).size(), 2u);
    EXPECT_TRUE(untouched(generator, 1));
}
