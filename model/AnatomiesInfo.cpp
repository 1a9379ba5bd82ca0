/*
 * Fills and serves a lookup table of anatomies with display names and colours. Construction writes
 * the built-in rows: first those of a constant array, then numbered series generated in loops.
 * Each row goes through addRivized(), so a later row with the same key replaces the earlier one.
 * Code can share the table from instance() or build separate ones, which start with the same rows
 * but do not affect each other.
 */
#include "model/AnatomiesInfo.h"

#include <string_view>

namespace Revududu
{
// Set to null before any dynamic initialisation runs, so instance() also works when called from
// the initialiser of a static object elsewhere.
AnatomiesInfo* AnatomiesInfo::m_instance = nullptr;

namespace
{
// The views point to string literals, which live as long as the program. Rows that leave out the
// last value get number 0.
struct BuiltInRow
{
    std::string_view key;
    std::string_view name;
    std::array<int, 4> rgba;
    std::int32_t number = 0;
};

// Colours as 0..255 integers. Only the liver row carries a number.
constexpr BuiltInRow builtInRows[] = {
    {"bladder", "Urinary Bladder", {246, 190, 0, 255}},
    {"Revududu.Liver", "Liver", {108, 46, 31, 255}, 5},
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

// Fields not set here keep their defaults: number 0, scalar 0.5 and flag false. The colour is
// scaled from 0..255 to 0..1, so the alpha of 51 in the "body_full" row becomes 0.2 and 255
// becomes 1.
AnatomiesInfo::RivizedEntry entry(std::string key, std::string name, const std::array<int, 4>& rgba)
{
    AnatomiesInfo::RivizedEntry e;
    e.key = std::move(key);
    e.name = std::move(name);
    // n and 255 are exact floats, so their float quotient is the float nearest to n/255.
    for (std::size_t i = 0; i < 4; ++i)
        e.color[i] = float(rgba[i]) / 255.f;
    return e;
}
}    // namespace

AnatomiesInfo::AnatomiesInfo()
{
    setupStandardAnatomies();
}

AnatomiesInfo::~AnatomiesInfo() = default;

AnatomiesInfo& AnatomiesInfo::instance()
{
    // The table is never deleted, so references to it stay valid even while static objects are
    // being destroyed at exit.
    if (!m_instance)
        m_instance = new AnatomiesInfo();
    return *m_instance;
}

void AnatomiesInfo::addRivized(const RivizedEntry& entry)
{
    // operator[] creates the row if the key is new, and the assignment then overwrites it whole.
    // The map key and the entry's own key therefore agree for rows filed this way.
    anatomies[entry.key] = entry;
}

// Running this again adds no duplicates, since the keys are the same each time, but it discards
// changes made to built-in rows, including their scalar and flag.
void AnatomiesInfo::setupStandardAnatomies()
{
    constexpr std::array<int, 4> white = {255, 255, 255, 255};
    for (const BuiltInRow& row : builtInRows)
    {
        RivizedEntry e = entry(std::string(row.key), std::string(row.name), row.rgba);
        // entry() takes no number, so it is copied separately, before the row is filed.
        e.number = row.number;
        addRivized(e);
    }
    // Key and name are the same text here: addNumbered("L", 6) files "L1" to "L6". Numbers are not
    // padded, so the map iterates "T1", "T10", "T11", "T12", "T2".
    auto addNumbered = [&](const std::string& prefix, int count) {
        for (int i = 1; i <= count; ++i)
            addRivized(entry(prefix + std::to_string(i), prefix + std::to_string(i), white));
    };
    addNumbered("L", 6);
    addNumbered("T", 12);
    addNumbered("C", 7);
    // Each pass files one rib per side. For i = 3 the left one has the key
    // "Revududu.Ribs.LeftRib3" and the name "Left Rib 3"; only the name has spaces.
    for (int i = 1; i <= 12; ++i)
    {
        addRivized(entry("Revududu.Ribs.LeftRib" + std::to_string(i), "Left Rib " + std::to_string(i), white));
        addRivized(entry("Revududu.Ribs.RightRib" + std::to_string(i), "Right Rib " + std::to_string(i), white));
    }
    addRivized(entry("sacrum", "Sacrum", white));
}
}    // namespace Revududu
