/*
 * Pins down the table of built-in anatomies: its 83 rows, their iteration order and the effect of
 * adding rows. Some tests read the process-wide table returned by instance(), while those that
 * change rows or walk the full list build a table of their own, which starts with the same rows.
 * The expected rows come from builtInRows(), written out independently of the table, so a changed
 * name, colour or number in the table shows up as a mismatch under that row's key. Because the
 * process-wide table is shared by the tests, none of them writes to it.
 */
#include "model/AnatomiesInfo.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <array>
#include <string>
#include <utility>
#include <vector>

using namespace Revududu;

TEST(AnatomiesInfoTest, ProcessWideTableHoldsTheBuiltInRows)
{
    AnatomiesInfo& table = AnatomiesInfo::instance();
    // Both calls must yield the same object, not equal copies.
    EXPECT_EQ(&table, &AnatomiesInfo::instance());
    ASSERT_EQ(table.anatomies.size(), 83u);

    const auto& liver = table.anatomies.at("Revududu.Liver");
    EXPECT_EQ(liver.name, "Liver");
    EXPECT_EQ(liver.number, 5);
    // Colours are stored as fractions of 255 in float. The quotient is formed in double and then
    // narrowed, and the comparison is exact, so the stored value must be the correctly rounded
    // one.
    EXPECT_EQ(liver.color[0], float(108 / 255.0));
    const auto& pancreas = table.anatomies.at("pancreas");
    EXPECT_EQ(pancreas.number, 0);
    EXPECT_EQ(pancreas.scalar, 0.5);
    EXPECT_FALSE(pancreas.flag);
    // The fourth component is the opacity: 51 of 255 gives 0.2, unlike the opaque rows, which hold
    // 1.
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
    // Gives a key's index in iteration order, so comparing two positions compares the order of the
    // rows.
    auto position = [&](const std::string& k) { return std::find(keys.begin(), keys.end(), k) - keys.begin(); };
    // A prefix sorts before the longer key, and "T12" comes before "T2" because '1' is less than
    // '2'; numbers inside keys are not compared as numbers. Upper-case letters precede lower-case
    // ones, which puts "T9" and "Revududu.Sternum" ahead of "adrenal_gland_left".
    EXPECT_LT(position("T1"), position("T10"));
    EXPECT_LT(position("T12"), position("T2"));
    EXPECT_LT(position("T9"), position("adrenal_gland_left"));
    EXPECT_LT(position("Revududu.Sternum"), position("adrenal_gland_left"));
}

TEST(AnatomiesInfoTest, AddRivizedReplacesWholeRowsOrAddsNewOnes)
{
    AnatomiesInfo table;
    // The name is left unset on purpose: if rows were merged instead of replaced, "Pancreas" would
    // survive the call below.
    AnatomiesInfo::RivizedEntry changed;
    changed.key = "pancreas";
    changed.color = {0.f, 1.f, 0.f, 1.f};
    table.addRivized(changed);
    EXPECT_EQ(table.anatomies.at("pancreas").name, "") << "the whole row is replaced";
    EXPECT_EQ(table.anatomies.size(), 83u);
    // The same entry under an unknown key grows the table from 83 to 84 rows, whereas the known
    // key left the size alone.
    changed.key = "new_organ";
    table.addRivized(changed);
    EXPECT_EQ(table.anatomies.size(), 84u);
    EXPECT_EQ(AnatomiesInfo::instance().anatomies.at("pancreas").name, "Pancreas")
        << "a separate table leaves the process-wide one alone";
    // Setting up the standard rows again overwrites the changed pancreas row but does not clear
    // the table, so "new_organ" stays and the size remains 84.
    table.setupStandardAnatomies();
    EXPECT_EQ(table.anatomies.at("pancreas").name, "Pancreas");
    EXPECT_EQ(table.anatomies.size(), 84u);
}

namespace
{
struct Row
{
    std::string key;
    std::string name;
    // Components from 0 to 255, in the order red, green, blue, opacity; the test divides them by
    // 255.
    std::array<int, 4> rgba;
};

// The built-in rows as the table lists them: the named anatomies, then the vertebrae, the ribs
// and the sacrum in opaque white.
std::vector<Row> builtInRows()
{
    std::vector<Row> rows = {
        {"bladder", "Urinary Bladder", {246, 190, 0, 255}},
        {"Revududu.Liver", "Liver", {108, 46, 31, 255}},
        {"Revududu.LeftKidney", "Kidney (left)", {177, 62, 15, 255}},
        {"Revududu.RightKidney", "Kidney (right)", {177, 62, 15, 255}},
        {"Revududu.Spleen", "Spleen", {90, 34, 139, 255}},
        {"Revududu.Gallbladder", "Gall bladder", {39, 51, 9, 255}},
        {"stomach", "Stomach", {60, 100, 20, 255}},
        {"Revududu.Aorta.Lumen", "Aorta", {200, 20, 20, 255}},
        {"Revududu.InferiorVenaCava.Lumen", "Inferior vena cava", {20, 20, 200, 255}},
        {"portal_vein_and_splenic_vein", "Portal vein and Splenic vein", {10, 10, 200, 255}},
        {"pancreas", "Pancreas", {200, 200, 0, 255}},
        {"adrenal_gland_right", "Adrenal gland (right)", {227, 61, 148, 255}},
        {"adrenal_gland_left", "Adrenal gland (left)", {227, 61, 148, 255}},
        {"Revududu.Heart.LeftVentricle.Myocardium", "Myocardium", {200, 10, 10, 255}},
        {"Revududu.Heart.LeftAtrium.Cavity", "Heart Atrium Left", {255, 10, 10, 255}},
        {"Revududu.Heart.LeftVentricle.Cavity", "Heart Ventricle Left", {255, 20, 30, 255}},
        {"Revududu.Heart.RightAtrium.Cavity", "Heart Atrium Right", {205, 10, 10, 255}},
        {"Revududu.Heart.RightVentricle.Cavity", "Heart Ventricle Right", {200, 30, 0, 255}},
        {"Revududu.PulmonaryArtery.Lumen", "Pulmonary Artery", {220, 15, 5, 255}},
        {"heart_left", "Heart left", {152, 0, 46, 255}},
        {"heart_right", "Heart right", {152, 0, 100, 255}},
        {"Revududu.Lungs", "Lungs", {229, 62, 54, 255}},
        {"Revududu.Lungs.LeftLung.SuperiorLobe", "Left Lung Superior Lobe", {229, 62, 54, 255}},
        {"Revududu.Lungs.LeftLung.InferiorLobe", "Left Lung Inferior Lobe", {229, 62, 54, 255}},
        {"Revududu.Lungs.RightLung.SuperiorLobe", "Right Lung Superior Lobe", {229, 62, 54, 255}},
        {"Revududu.Lungs.RightLung.MiddleLobe", "Right Lung Middle Lobe", {229, 62, 54, 255}},
        {"Revududu.Lungs.RightLung.InferiorLobe", "Right Lung Inferior Lobe", {229, 62, 54, 255}},
        {"body_full", "Body (full)", {255, 255, 255, 51}},
        {"Revududu.Ribs", "Ribs", {255, 255, 255, 255}},
        {"Revududu.CostalCartilage", "Costal Cartilage", {128, 128, 128, 255}},
        {"Revududu.Sternum", "Sternum", {119, 136, 153, 255}},
        {"Revududu.Bowel", "Bowel", {251, 153, 13, 255}},
        {"Revududu.Prostate", "Prostate", {110, 154, 232, 255}},
    };
    const std::array<int, 4> white = {255, 255, 255, 255};
    // The first element spells out the pair type so that the bare braces after it can convert to
    // it. The loop adds 6 + 12 + 7 = 25 rows whose name equals their key, such as "L1".
    for (const auto& [prefix, count] : {std::pair<std::string, int>{"L", 6}, {"T", 12}, {"C", 7}})
        for (int i = 1; i <= count; ++i)
            rows.push_back({prefix + std::to_string(i), prefix + std::to_string(i), white});
    // Adds 24 rib rows. With the 33 named rows, the 25 vertebrae and the sacrum this makes 83.
    for (int i = 1; i <= 12; ++i)
    {
        rows.push_back({"Revududu.Ribs.LeftRib" + std::to_string(i), "Left Rib " + std::to_string(i), white});
        rows.push_back({"Revududu.Ribs.RightRib" + std::to_string(i), "Right Rib " + std::to_string(i), white});
    }
    rows.push_back({"sacrum", "Sacrum", white});
    return rows;
}
}    // namespace

TEST(AnatomiesInfoTest, EveryBuiltInRowHasItsNameColourAndNumber)
{
    const std::vector<Row> rows = builtInRows();
    // Both sizes are checked before the rows. With equal counts and distinct expected keys,
    // finding each expected key also proves that the table has no extra row.
    ASSERT_EQ(rows.size(), 83u);
    const AnatomiesInfo table;
    ASSERT_EQ(table.anatomies.size(), 83u);
    for (const Row& row : rows)
    {
        SCOPED_TRACE(row.key);
        const auto it = table.anatomies.find(row.key);
        ASSERT_NE(it, table.anatomies.end());
        const AnatomiesInfo::RivizedEntry& entry = it->second;
        // The entry repeats its map key, and the two must agree.
        EXPECT_EQ(entry.key, row.key);
        EXPECT_EQ(entry.name, row.name);
        // The liver is the one row with a number of its own; the others keep 0.
        EXPECT_EQ(entry.number, row.key == "Revududu.Liver" ? 5 : 0);
        EXPECT_EQ(entry.scalar, 0.5);
        EXPECT_FALSE(entry.flag);
        // A float quotient of two exact floats is the float nearest to n/255.
        for (std::size_t c = 0; c < 4; ++c)
            EXPECT_EQ(entry.color[c], float(row.rgba[c]) / 255.f) << "component " << c;
    }
}
