/*
 * Checks how display options keep an ordered list of style sheets and turn its rules into the
 * properties an object is drawn with. The earlier tests cover lookup by exact name, insertion,
 * creation on demand and removal, with counters on the signals showing how often an edit is
 * announced. The later ones follow the data onwards: rules of enabled sheets are gathered in list
 * order, matched against a structure, an entry key, attributes and states, and merged into one
 * property set. New options hold five built-in sheets, "Default Values" first and "Revududu System
 * Hidden Attributes" last, and the expected positions rest on that.
 */
#include "display/ASCDisplayOptions.h"

#include "model/GenericASC.h"
#include "model/GenericAnatomicalStructure.h"
#include "platform/data/Mesh.h"
#include "tests/display/DisplayOptionsTesting.h"

#include <gtest/gtest.h>

using namespace Revududu;
using namespace Revududu::Testing;
using RivizedPlugin::ContentType;
using RivizedPlugin::StyleSheet;

TEST(ASCDisplayOptionsStyleSheetsTest, StyleSheetsAreFoundByTheirFirstName)
{
    ASCDisplayOptions options;
    options.addStyleSheet(StyleSheet("Default Values"), std::nullopt);
    const ASCDisplayOptions& constant = options;
    // A second "Default Values" now sits at the end of the list. Comparing addresses with element
    // 0 proves that the first match wins, which comparing names could not show.
    EXPECT_EQ(options.getStyleSheet("Default Values"), &options.styleSheets[0]);
    EXPECT_EQ(constant.getStyleSheet("Default Values"), &options.styleSheets[0]);
    EXPECT_EQ(options.getStyleSheet("default values"), nullptr) << "byte for byte";
    EXPECT_EQ(constant.getStyleSheet("missing"), nullptr);
}

TEST(ASCDisplayOptionsStyleSheetsTest, AddStyleSheetInsertsBeforeTheFirstSheetOfTheNameAndAnnouncesOnce)
{
    ASCDisplayOptions options;
    options.addStyleSheet(StyleSheet("twice"), std::nullopt);
    options.addStyleSheet(StyleSheet("twice"), std::nullopt);
    Counter listChanges(options.styleSheets.signalValueChanged);
    Counter announced(options.signalParametersChanged);

    // Two sheets carry the anchor name, so the result also tells which of them counts: the new
    // sheet lands ahead of both. The counters were connected after the setup and therefore start
    // at zero here.
    options.addStyleSheet(sheetWithRule("before twice", "Meshes"), "twice");
    EXPECT_EQ(listChanges.count, 1);
    EXPECT_EQ(announced.count, 1);
    // An anchor that matches no sheet is not an error; the new sheet goes to the end.
    options.addStyleSheet(StyleSheet("nowhere"), "no such sheet");
    EXPECT_EQ(listChanges.count, 2);
    options.addStyleSheet(StyleSheet("first"), "Default Values");
    EXPECT_EQ(listChanges.count, 3);

    std::vector<std::string> expected = builtInSheetNames();
    // Ten names result: "first", the five built-ins, "before twice", the two "twice" and
    // "nowhere".
    expected.insert(expected.begin(), "first");
    expected.insert(expected.end(), {"before twice", "twice", "twice", "nowhere"});
    EXPECT_EQ(sheetNames(options), expected);
    EXPECT_EQ(options.getStyleSheet("before twice")->styleRules.size(), 1u);

    // Every sheet, moved or not, still announces its edits on the list.
    for (StyleSheet& sheet : options.styleSheets)
    {
        SCOPED_TRACE(sheet.name.value());
        const int before = listChanges.count;
        // Insertions further up have shifted many of these sheets. A lost connection would leave
        // the count as it was and a doubled one would raise it by two, so a difference of exactly
        // one rules out both.
        sheet.enabled.setValue(!sheet.enabled.value());
        EXPECT_EQ(listChanges.count, before + 1);
    }
}

TEST(ASCDisplayOptionsStyleSheetsTest, GetOrAppendStyleSheetCreatesOnlyWhatIsMissing)
{
    ASCDisplayOptions options;
    Counter listChanges(options.styleSheets.signalValueChanged);

    StyleSheet& existing = options.getOrAppendStyleSheet("Default Values", std::nullopt);
    EXPECT_EQ(&existing, &options.styleSheets[0]);
    EXPECT_EQ(listChanges.count, 0);

    // The anchor is the last built-in at index 4, so the new sheet takes index 4 and pushes the
    // anchor to 5. The returned reference is read before the next insertion, which may move the
    // elements.
    StyleSheet& created = options.getOrAppendStyleSheet("Projection", "Revududu System Hidden Attributes");
    EXPECT_EQ(listChanges.count, 1);
    EXPECT_EQ(&created, &options.styleSheets[4]);
    EXPECT_EQ(created.name.value(), "Projection");
    EXPECT_TRUE(created.enabled.value());
    EXPECT_TRUE(created.styleRules.empty());
    EXPECT_EQ(options.styleSheets[5].name.value(), "Revududu System Hidden Attributes");

    // Six sheets exist by now, so an appended one gets index 6.
    EXPECT_EQ(&options.getOrAppendStyleSheet("Appended", std::nullopt), &options.styleSheets[6]);
    EXPECT_EQ(listChanges.count, 2);
}

TEST(ASCDisplayOptionsStyleSheetsTest, RemoveStyleSheetsByNameRemovesEachSheetOfTheNameWithOneAnnouncementEach)
{
    ASCDisplayOptions options;
    options.getOrAppendStyleSheet("Projection", "Revududu System Hidden Attributes");
    // Added directly, because getOrAppendStyleSheet would return the existing sheet. The two
    // namesakes end up at indices 4 and 6 with another sheet between them, so removal has to carry
    // on past its first hit.
    options.addStyleSheet(StyleSheet("Projection"), std::nullopt);
    Counter listChanges(options.styleSheets.signalValueChanged);

    options.removeStyleSheetsByName("Projection");
    EXPECT_EQ(listChanges.count, 2);
    EXPECT_EQ(sheetNames(options), builtInSheetNames());

    options.removeStyleSheetsByName("Projection");
    // The empty name is compared like any other and matches no sheet; it does not act as a
    // wildcard.
    options.removeStyleSheetsByName("");
    EXPECT_EQ(listChanges.count, 2) << "nothing to remove, nothing announced";
}

TEST(ASCDisplayOptionsStyleSheetsTest, AllStylesListsTheRulesOfEnabledSheetsInOrderWithoutCopies)
{
    ASCDisplayOptions options;
    options.getStyleSheet("Revududu System Default Rivized Colors")->enabled.setValue(false);
    options.getStyleSheet("Revududu System Projective visualization")->enabled.setValue(false);

    // Collects addresses, so equality with allStyles() proves that it points into the sheets
    // themselves. The names below must follow list order, since vectors compare element by
    // element.
    std::vector<const StyleSheet::StyleRule*> expected;
    for (const char* name :
         {"Default Values", "Revududu System Selection behavior", "Revududu System Hidden Attributes"})
        for (const StyleSheet::StyleRule& rule : options.getStyleSheet(name)->styleRules)
            expected.push_back(&rule);
    EXPECT_EQ(options.allStyles(), expected);
    // Keeps the comparison above from passing on two empty lists.
    EXPECT_EQ(expected.size(), 16u);
}

TEST(ASCDisplayOptionsStyleSheetsTest, CombinedStylesMatchTheStructureTheEntryAndTheStates)
{
    const ASCDisplayOptions options;
    GenericASC collection;
    auto structure = std::make_unique<GenericAnatomicalStructure>("Revududu.Liver.segment4");
    structure->meshes().set("surface", std::make_unique<Mesh>());
    structure->meshes().set("hidden in 3D", std::make_unique<Mesh>());
    structure->meshes()["hidden in 3D"].modify([](Properties& a) { a.setParam("hidden_3d", std::string("true")); });
    structure->meshes().set("own colour", std::make_unique<Mesh>());
    structure->meshes()["own colour"].modify([](Properties& a) { a.setParam("color", std::string("#00ff00")); });
    collection.addAnatomicalStructure(std::move(structure));
    // The collection took over the structure and the local pointer is empty, so the test borrows
    // it back from its new owner.
    const AnatomicalStructure& liver = *collection.anatomicalStructure(0);

    auto read = [](const Properties& style, const char* name) {
        // No colour component is -1, so a failed read cannot pass for a colour. The expectation is
        // not fatal, and the lambda still returns this value.
        Eigen::Vector4d value = Eigen::Vector4d::Constant(-1);
        EXPECT_TRUE(style.param(name, value)) << name;
        return value;
    };
    auto flag = [](const Properties& style, const char* name) {
        bool value = false;
        EXPECT_TRUE(style.param(name, value)) << name;
        return value;
    };

    // The anatomy colour reaches the surface of the liver's parts, opaque.
    const Properties surface = options.combinedStyles(liver, ContentType::Meshes, "surface", std::nullopt);
    EXPECT_TRUE(read(surface, "color_surface").isApprox(Eigen::Vector4d(108 / 255.0, 46 / 255.0, 31 / 255.0, 1), 1e-6));
    EXPECT_TRUE(flag(surface, "visibility_surface"));
    EXPECT_FALSE(flag(surface, "visibility_outline")) << "without pseudo-classes, \":focus\" rules do not match";
    // The overload that looks the structure up by its identifier in the collection must give the
    // same properties as the one that receives it directly.
    EXPECT_EQ(
        options.combinedStyles(collection, "Revududu.Liver.segment4", ContentType::Meshes, "surface", std::nullopt),
        surface);

    const std::set<std::string> focused = {"focus", "selected", "any-selected"};
    EXPECT_TRUE(flag(options.combinedStyles(liver, ContentType::Meshes, "surface", focused), "visibility_outline"));
    // Another structure is selected: three quarters more transparent.
    const Properties faded = options.combinedStyles(liver, ContentType::Meshes, "surface",
                                                    std::set<std::string>{"!selected", "any-selected"});
    // The opaque surface starts with alpha 1, and taking three quarters away leaves 0.25.
    EXPECT_NEAR(read(faded, "color_surface")[3], 0.25, 1e-9);

    EXPECT_FALSE(
        flag(options.combinedStyles(liver, ContentType::Meshes, "hidden in 3D", std::nullopt), "visibility_surface"))
        << "the entry's attributes are matched";
    // The stored text "#00ff00" reads back as four components, with the alpha it lacks filled in
    // as 1.
    EXPECT_TRUE(read(options.combinedStyles(liver, ContentType::Meshes, "own colour", std::nullopt), "color_surface")
                    .isApprox(Eigen::Vector4d(0, 1, 0, 1)))
        << "the entry's own colour overrides";

    // No such structure: "*" and "Meshes" match with empty attribute sets, no anatomy colour.
    const Properties absent =
        options.combinedStyles(collection, "nowhere", ContentType::Meshes, "own colour", std::nullopt);
    // The key is one the liver does have, so white instead of green shows that its entry is not
    // consulted for another structure.
    EXPECT_EQ(read(absent, "color_surface"), Eigen::Vector4d(1, 1, 1, 1));
    EXPECT_TRUE(flag(absent, "visibility_surface"));
    double lineWidth = 0;
    EXPECT_TRUE(absent.param("line_width", lineWidth));
    EXPECT_EQ(lineWidth, 1.0);
    // Neither does an absent key bring object attributes.
    EXPECT_EQ(read(options.combinedStyles(liver, ContentType::Meshes, "no such key", std::nullopt), "color_surface"),
              read(surface, "color_surface"));
}

TEST(ASCDisplayOptionsStyleSheetsTest, StructureAttributesHideThroughTheBuiltInRules)
{
    const ASCDisplayOptions options;
    GenericAnatomicalStructure structure("L1");
    structure.keypoints()["tip"] = Eigen::Vector3d(1, 2, 3);
    structure.attributes().setParam("hidden", std::string("true"));
    // Starts as true so that the false expected below must have been written by the read; the
    // second read likewise has to turn false back into true.
    bool visible = true;
    EXPECT_TRUE(
        options.combinedStyles(structure, ContentType::Keypoints, "tip", std::nullopt).param("visibility", visible));
    EXPECT_FALSE(visible);

    // Rules are matched against the given attributes alone.
    const Properties shown = ASCDisplayOptions::combineMatchingRules(
        options.allStyles(), "L1", nullptr, ContentType::Keypoints, "tip", nullptr, std::nullopt);
    // Null stood in for both attribute sets, so the "hidden" attribute of the structure above had
    // no way in, although the identifier and key are the same.
    EXPECT_TRUE(shown.param("visibility", visible));
    EXPECT_TRUE(visible);
}
