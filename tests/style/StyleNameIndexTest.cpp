#include "style/StyleNameIndex.h"

#include <fmt/format.h>
#include <gtest/gtest.h>

#include <cstdint>
#include <cstring>
#include <string>
#include <vector>

using RivizedPlugin::detail::StyleNameIndex;

namespace
{
/// `count` distinct names of 16 bytes that all share the hash the index once had, a fixed one:
/// from a state that starts at 16 times the multiplier, each eight-byte word w makes it
/// h = (h ^ w) * multiplier and then h ^= h >> 32, both of which can be undone, so the second
/// word can be computed from the first for any state wanted.
std::vector<std::string> namesSharingTheFormerHash(std::size_t count)
{
    constexpr std::uint64_t multiplier = 0x9E3779B97F4A7C15ull;
    std::uint64_t inverse = multiplier;
    for (int i = 0; i < 5; ++i)
        inverse *= 2 - multiplier * inverse;
    const auto mix = [](std::uint64_t h, std::uint64_t word) {
        h = (h ^ word) * multiplier;
        return h ^ (h >> 32);
    };
    constexpr std::uint64_t target = 0x0123456789abcdefull;
    std::vector<std::string> names;
    for (std::uint64_t first = 0; first < count; ++first)
    {
        const std::uint64_t second = mix(16 * multiplier, first) ^ ((target ^ (target >> 32)) * inverse);
        std::string name(16, '\0');
        std::memcpy(name.data(), &first, 8);
        std::memcpy(name.data() + 8, &second, 8);
        names.push_back(name);
    }
    return names;
}
}    // namespace

TEST(StyleNameIndexTest, NumbersNamesInTheOrderFirstSeen)
{
    StyleNameIndex index(4);
    EXPECT_EQ(index.find("color"), StyleNameIndex::npos);
    EXPECT_EQ(index.insert("color"), 0u);
    EXPECT_EQ(index.insert("alpha_surface"), 1u);
    EXPECT_EQ(index.insert(""), 2u);
    // The same text from another buffer is the same name.
    const std::string again = "color";
    EXPECT_EQ(index.insert(again), 0u);
    EXPECT_EQ(index.find("alpha_surface"), 1u);
    EXPECT_EQ(index.find("alpha_surfac"), StyleNameIndex::npos);
    EXPECT_EQ(index.size(), 3u);
    EXPECT_EQ(index.name(1), "alpha_surface");
}

TEST(StyleNameIndexTest, KeepsEveryNameWhenItGrows)
{
    // Names of every length around the eight-byte words the hash reads, far more than the
    // room asked for.
    std::vector<std::string> names;
    for (int i = 0; i < 300; ++i)
        names.push_back(std::string(std::size_t(i % 19), 'x') + std::to_string(i));
    StyleNameIndex index(2);
    for (std::size_t i = 0; i < names.size(); ++i)
        ASSERT_EQ(index.insert(names[i]), i);
    ASSERT_EQ(index.size(), names.size());
    for (std::size_t i = 0; i < names.size(); ++i)
    {
        EXPECT_EQ(index.find(names[i]), i) << names[i];
        EXPECT_EQ(index.name(i), names[i]);
    }
    EXPECT_EQ(index.find("x"), StyleNameIndex::npos);
}

// Names a style sheet chose to share one hash cost what ordinary names of their length cost:
// under the fixed hash the index once had, every lookup probed all of them.
TEST(StyleNameIndexTest, NamesSharingOneHashCostWhatOrdinaryNamesCost)
{
    constexpr std::size_t count = 2000;
    const auto probes = [](const std::vector<std::string>& names) {
        StyleNameIndex index;
        for (std::size_t i = 0; i < names.size(); ++i)
            EXPECT_EQ(index.insert(names[i]), i);
        for (std::size_t i = 0; i < names.size(); ++i)
            EXPECT_EQ(index.find(names[i]), i);
        return index.probes();
    };
    std::vector<std::string> ordinary;
    for (std::size_t i = 0; i < count; ++i)
        ordinary.push_back(fmt::format("ordinary-{:07}", i));
    const std::uint64_t ordinaryProbes = probes(ordinary);
    EXPECT_LE(ordinaryProbes, 8 * count);
    EXPECT_LE(probes(namesSharingTheFormerHash(count)), 2 * ordinaryProbes);
}
