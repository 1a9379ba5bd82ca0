#include "style/StyleNameIndex.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

using RivizedPlugin::detail::StyleNameIndex;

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
