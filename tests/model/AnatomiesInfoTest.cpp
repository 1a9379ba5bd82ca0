#include "model/AnatomiesInfo.h"

#include <gtest/gtest.h>

using namespace Revududu;

TEST(AnatomiesInfoTest, ProcessWideTableHoldsTheBuiltInRows)
{
    AnatomiesInfo& table = AnatomiesInfo::instance();
    EXPECT_EQ(&table, &AnatomiesInfo::instance());
    ASSERT_EQ(table.anatomies.size(), 83u);

    const auto& liver = table.anatomies.at("Revududu.Liver");
    EXPECT_EQ(liver.name, "Liver");
    EXPECT_EQ(liver.number, 5);
    EXPECT_EQ(liver.color[0], float(108 / 255.0));
    const auto& pancreas = table.anatomies.at("pancreas");
    EXPECT_EQ(pancreas.number, 0);
    EXPECT_EQ(pancreas.scalar, 0.5);
    EXPECT_FALSE(pancreas.flag);
    EXPECT_FLOAT_EQ(table.anatomies.at("body_full").color[3], 0.2f);
    EXPECT_EQ(table.anatomies.at("Revududu.Ribs.RightRib12").name, "Right Rib 12");
    EXPECT_EQ(table.anatomies.at("C7").color, (std::array<float, 4>{1.f, 1.f, 1.f, 1.f}));
    EXPECT_EQ(table.anatomies.at("sacrum").name, "Sacrum");
}

TEST(AnatomiesInfoTest, RowsIterateInByteOrder)
{
    std::vector<std::string> keys;
    for (const auto& [key, entry] : AnatomiesInfo::instance().anatomies)
        keys.push_back(key);
    auto position = [&](const std::string& k) { return std::find(keys.begin(), keys.end(), k) - keys.begin(); };
    EXPECT_LT(position("T1"), position("T10"));
    EXPECT_LT(position("T12"), position("T2"));
    EXPECT_LT(position("T9"), position("adrenal_gland_left"));
    EXPECT_LT(position("Revududu.Sternum"), position("adrenal_gland_left"));
}

TEST(AnatomiesInfoTest, AddRivizedReplacesWholeRowsOrAddsNewOnes)
{
    AnatomiesInfo table;
    AnatomiesInfo::RivizedEntry changed;
    changed.key = "pancreas";
    changed.color = {0.f, 1.f, 0.f, 1.f};
    table.addRivized(changed);
    EXPECT_EQ(table.anatomies.at("pancreas").name, "") << "the whole row is replaced";
    EXPECT_EQ(table.anatomies.size(), 83u);
    changed.key = "new_organ";
    table.addRivized(changed);
    EXPECT_EQ(table.anatomies.size(), 84u);
    EXPECT_EQ(AnatomiesInfo::instance().anatomies.at("pancreas").name, "Pancreas")
        << "a separate table leaves the process-wide one alone";
    table.setupStandardAnatomies();
    EXPECT_EQ(table.anatomies.at("pancreas").name, "Pancreas");
    EXPECT_EQ(table.anatomies.size(), 84u);
}
