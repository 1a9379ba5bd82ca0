#include "model/StandardKeys.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <set>

using namespace Revududu;

TEST(StandardKeysTest, ConstantsHoldTheirCatalogueText)
{
    EXPECT_EQ(std::string(Keys::Spine::Vertebra::LeftPedicle::Center::key), "Revududu.Spine.Vertebra.LeftPedicle.Center");
    EXPECT_EQ(std::string(Keys::Spine::CervicalVertrebrae::key), "Revududu.Spine.CervicalVertrebrae");
    EXPECT_EQ(std::string(Keys::Position::key), "Revududu.Position");
    EXPECT_EQ(std::string(Keys::Lungs::RightLung::MiddleLobe::key), "Revududu.Lungs.RightLung.MiddleLobe");
    const KeyBase& base = Keys::Ribs::LeftRib10::key;
    EXPECT_EQ(std::string(base), "Revududu.Ribs.LeftRib10");
}

// The plug-in library and this test unit each register the catalogue while they load.
TEST(StandardKeysTest, RegistryHoldsTheCatalogueOncePerIncludingUnit)
{
    const std::vector<std::string> registry = KeyRegistry::getRegistry();
    ASSERT_GE(registry.size(), 2 * 155u);
    EXPECT_EQ(registry.size() % 155, 0u);
    EXPECT_EQ(registry[0], "Revududu.Position");
    EXPECT_EQ(registry[21], "Revududu.Spine");
    EXPECT_EQ(registry[69], "Revududu.CostalCartilage");
    EXPECT_EQ(registry[154], "Revududu.Lungs.RightLung.MiddleLobe");
    for (std::size_t unit = 1; unit < registry.size() / 155; ++unit)
        EXPECT_TRUE(std::equal(registry.begin(), registry.begin() + 155, registry.begin() + std::ptrdiff_t(155 * unit)));
    EXPECT_EQ(std::set<std::string>(registry.begin(), registry.end()).size(), 155u) << "the catalogue keys all differ";
}

TEST(StandardKeysTest, RegisterKeyAppendsDuplicatesAndEmptyKeys)
{
    auto& registry = KeyRegistry::getRegistry();
    const std::size_t before = registry.size();
    EXPECT_TRUE(KeyRegistry::registerKey("Revududu.Liver"));
    EXPECT_TRUE(KeyRegistry::registerKey(""));
    ASSERT_EQ(registry.size(), before + 2);
    EXPECT_EQ(registry[before], "Revududu.Liver");
    EXPECT_EQ(registry[before + 1], "");
    registry.resize(before);    // leave the registry as other tests expect it
}
