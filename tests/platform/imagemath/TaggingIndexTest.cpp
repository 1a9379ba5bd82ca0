/*
 * Checks a map key made of an address and an optional type: when two keys are equal, what their
 * hash is, and that a hash map keeps them apart. The expected hash is recomputed step by step,
 * which pins the exact formula.
 */
#include "platform/imagemath/TaggingIndex.h"

#include <gtest/gtest.h>

#include <unordered_map>

using Revududu::ImageMath::internal::TaggingIndex;

TEST(TaggingIndexTest, KeysMatchByAddressAndType)
{
    int a = 0;
    int b = 0;
    const TaggingIndex plain{&a, std::nullopt};
    EXPECT_EQ(plain, (TaggingIndex{&a, std::nullopt}));
    EXPECT_NE(plain, (TaggingIndex{&b, std::nullopt}));
    // A key without a type differs from one with a type at the same address.
    EXPECT_NE(plain, (TaggingIndex{&a, std::type_index(typeid(int))}));
    EXPECT_EQ((TaggingIndex{&a, std::type_index(typeid(int))}), (TaggingIndex{&a, std::type_index(typeid(int))}));
    EXPECT_NE((TaggingIndex{&a, std::type_index(typeid(int))}), (TaggingIndex{&a, std::type_index(typeid(long))}));
}

TEST(TaggingIndexTest, HashIsTheAddressWithoutTypeAndMixesTheTypeIn)
{
    int a = 0;
    const std::hash<TaggingIndex> hash;
    EXPECT_EQ(hash(TaggingIndex{&a, std::nullopt}), reinterpret_cast<std::uintptr_t>(&a));

    // The MurmurHash2 combine step, written out.
    std::uint64_t k = std::hash<std::type_index>()(typeid(double));
    const std::uint64_t m = 0xc6a4a7935bd1e995ull;
    k *= m;
    k ^= k >> 47;
    k *= m;
    std::uint64_t h = reinterpret_cast<std::uintptr_t>(&a);
    h ^= k;
    h *= m;
    h += 0xe6546b64;
    EXPECT_EQ(hash(TaggingIndex{&a, std::type_index(typeid(double))}), h);

    std::unordered_map<TaggingIndex, const void*> tags;
    tags.emplace(TaggingIndex{&a, std::nullopt}, &a);
    EXPECT_EQ(tags.count(TaggingIndex{&a, std::type_index(typeid(double))}), 0u);
}
