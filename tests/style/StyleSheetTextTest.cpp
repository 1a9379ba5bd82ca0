/*
 * Checks the text form of style sheets in both directions. The flag of toText chooses between
 * hexadecimal colours and numbers in parentheses; fromText answers with an optional that stays
 * empty when the text is invalid. Reading also rewrites values into the form the declarations
 * store, such as numbers separated by blanks and 1 or 0 for truth values. The tests therefore look
 * at the stored text first and then, in places, write the sheet out again to see what a round trip
 * keeps.
 */
#include "style/StyleSheet.h"

#include <gtest/gtest.h>

using namespace RivizedPlugin;
using Revududu::Properties;
using StyleRule = StyleSheet::StyleRule;

namespace
{
// Reads text that is expected to be valid. GoogleTest's ASSERT macros need a function returning
// void, so a failure is recorded with EXPECT and an empty sheet is returned in place of the
// missing one.
StyleSheet read(const std::string& text)
{
    std::optional<StyleSheet> sheet = StyleSheet::fromText(text);
    EXPECT_TRUE(sheet) << text;
    return sheet ? std::move(*sheet) : StyleSheet();
}

// Fetches a declaration as its stored text; a missing name fails the test and is shown in the
// message.
std::string declaration(const StyleRule& rule, const std::string& name)
{
    std::string value;
    EXPECT_TRUE(rule.declarations().param(name, value)) << name;
    return value;
}
}    // namespace

TEST(StyleSheetTextTest, WriterLaysRulesOutCharacterForCharacter)
{
    StyleSheet sheet;
    // The declarations are set out of order to show that the writer sorts them by name.
    sheet.appendOrModify(Selector::parse("Meshes:focus").value(), [](Properties& d) {
        d.setParam("visibility_outline", true);
        // The type makes the difference in the output: this value is written as "true", while
        // "show_label_text", also set from a bool but left without the type, is written as "1".
        d.setParamType("visibility_outline", Revududu::PropertiesDetail::Flag);
        d.setParam("color", Eigen::Vector4d(1, 0.5, 0, 1));
        d.setParam("label_pixel_offset", Eigen::Vector2d(6, 0));
        d.setParam("show_label_text", true);
    });
    // An empty selector writes no text before the blank and the brace, hence the line " {" below.
    sheet.appendOrModify(Selector(), [](Properties& d) { d.setParam("color_line", std::string("0.1 0.2 0.3")); });

    // A blank line stands between two rules, with none after the last. The fourth number of a
    // colour is set off by a slash; the two numbers of an offset are not.
    EXPECT_EQ(sheet.toText(false), "Meshes:focus {\n"
                                   "  color: (1 0.5 0 / 1);\n"
                                   "  label_pixel_offset: (6 0);\n"
                                   "  show_label_text: 1;\n"
                                   "  visibility_outline: true;\n"
                                   "}\n"
                                   "\n"
                                   " {\n"
                                   "  color_line: (0.1 0.2 0.3);\n"
                                   "}\n");
    // Each part is scaled to 255 and rounded: 0.5 gives 127.5, then 128, which is 80. The offset
    // is no colour and keeps its parentheses.
    EXPECT_EQ(sheet.styleRules[0].toText(true), "Meshes:focus {\n"
                                                "  color: #ff8000ff;\n"
                                                "  label_pixel_offset: (6 0);\n"
                                                "  show_label_text: 1;\n"
                                                "  visibility_outline: true;\n"
                                                "}\n");
    // Three numbers give six digits: 25.5 rounds to 26 (1a), 51 is 33, and 76.5 rounds to 77 (4d).
    EXPECT_EQ(sheet.styleRules[1].toText(true), " {\n  color_line: #1a334d;\n}\n");
    EXPECT_EQ(StyleSheet().toText(true), "");
}

TEST(StyleSheetTextTest, HexadecimalColoursAreClampedAndRounded)
{
    StyleSheet sheet;
    sheet.appendOrModify(Selector(), [](Properties& d) {
        // 1.5 is clamped to ff and -2 to 00, 0.5019 * 255 = 127.98 rounds to 80, and a value that
        // is not a number becomes 00.
        d.setParam("color", std::string("1.5 -2 0.5019 nan"));
        // 0.002 * 255 = 0.51 rounds up to 01, and 0.998 * 255 = 254.49 rounds down to fe.
        d.setParam("diffuse_surface", std::string("0.002 0.998 1"));
    });
    EXPECT_EQ(sheet.toText(true), " {\n  color: #ff008000;\n  diffuse_surface: #01feff;\n}\n");
}

TEST(StyleSheetTextTest, ReaderRewritesFlagsColoursAndOffsets)
{
    const StyleSheet sheet = read("  Meshes#L1 {\n"
                                  "  color: #FF0000;\n"
                                  "  color_line: (0.1 0.2 0.3 / 0.4);\n"
                                  "  color_point: 0.5 0.5 0.5/1 ;\n"
                                  "  color_surface: red;\n"
                                  "  visibility_line: TRUE;\n"
                                  "  show_label_text: False;\n"
                                  "  label_pixel_offset: (6 0);\n"
                                  "  point_size: 5\n"
                                  "}\n\n");
    ASSERT_EQ(sheet.styleRules.size(), 1u);
    EXPECT_TRUE(sheet.enabled.value());
    EXPECT_EQ(sheet.name.value(), "");
    const StyleRule& rule = sheet.styleRules[0];
    EXPECT_EQ(rule.selector().str(), "Meshes#L1");
    // Six digits carry no alpha, so the reader adds a fourth number, 1.
    EXPECT_EQ(declaration(rule, "color"), "1 0 0 1");
    EXPECT_EQ(declaration(rule, "color_line"), "0.1 0.2 0.3 0.4");
    EXPECT_EQ(declaration(rule, "color_point"), "0.5 0.5 0.5 1");
    // A value that is neither hexadecimal nor numbers is kept as it was written.
    EXPECT_EQ(declaration(rule, "color_surface"), "red");
    // Truth values are read in any mixture of case seen here, "TRUE" and "False", and stored as 1
    // and 0.
    EXPECT_EQ(declaration(rule, "visibility_line"), "1");
    EXPECT_EQ(declaration(rule, "show_label_text"), "0");
    // The blank at the end is part of the stored text and shows up again when the rule is written,
    // as "(6 0 )".
    EXPECT_EQ(declaration(rule, "label_pixel_offset"), "6 0 ");
    // The last declaration of a rule needs no semicolon.
    EXPECT_EQ(declaration(rule, "point_size"), "5");

    // The configuration step typed the visibility as a flag; "show_label_text" is no flag name.
    EXPECT_EQ(rule.toText(true), "Meshes#L1 {\n"
                                 "  color: #ff0000ff;\n"
                                 "  color_line: #1a334d66;\n"
                                 "  color_point: #808080ff;\n"
                                 "  color_surface: red;\n"
                                 "  label_pixel_offset: (6 0 );\n"
                                 "  point_size: 5;\n"
                                 "  show_label_text: 0;\n"
                                 "  visibility_line: true;\n"
                                 "}\n");
}

TEST(StyleSheetTextTest, HexadecimalReadsAsFourNumbersOfEightBitPrecision)
{
    const StyleSheet sheet = read("* { color: #80ff0040 }");
    // 80 is 128 / 255 = 0.501961 and 40 is 64 / 255 = 0.25098, both to six significant digits.
    EXPECT_EQ(declaration(sheet.styleRules[0], "color"), "0.501961 1 0 0.25098");
}

TEST(StyleSheetTextTest, WritingWithoutHexadecimalReadsBackToTheSameNumbers)
{
    // These numbers would not survive hexadecimal: 0.25 * 255 = 63.75 is written as 40, which
    // reads back as 0.25098.
    const StyleSheet sheet = read("* { color: 0.25 0.5 0.75 0.125; color_line: 0.1 0.2 0.3 }");
    const std::string text = sheet.toText(false);
    EXPECT_EQ(text, "* {\n  color: (0.25 0.5 0.75 / 0.125);\n  color_line: (0.1 0.2 0.3);\n}\n");
    const StyleSheet again = read(text);
    EXPECT_EQ(declaration(again.styleRules[0], "color"), "0.25 0.5 0.75 0.125");
    EXPECT_EQ(declaration(again.styleRules[0], "color_line"), "0.1 0.2 0.3");
}

TEST(StyleSheetTextTest, RulesOfEqualSelectorTextMergeIntoTheFirstWithTheLaterDeclarations)
{
    // The later rule replaces the declarations of the first instead of adding to them, so "color"
    // and "alpha" are gone. The merged rule keeps the first one's place, ahead of "Planes".
    const StyleSheet sheet = read("Meshes:focus { color: red; alpha: 0.5 }\n"
                                  "Planes { visibility: false }\n"
                                  "Meshes:focus { point_size: 3; }");
    ASSERT_EQ(sheet.styleRules.size(), 2u);
    EXPECT_EQ(sheet.styleRules[0].selector().str(), "Meshes:focus");
    EXPECT_EQ(sheet.styleRules[0].declarations().paramNames(), std::vector<std::string>{"point_size"});
    EXPECT_EQ(sheet.styleRules[1].selector().str(), "Planes");
}

TEST(StyleSheetTextTest, EmptyTextAndEmptySelectorsRead)
{
    for (const std::string text : {"", " \t\n\r\v\f"})
    {
        const StyleSheet sheet = read(text);
        EXPECT_TRUE(sheet.styleRules.empty());
        EXPECT_TRUE(sheet.enabled.value());
    }
    // Leaving out the selector is valid and gives an empty one. Unlike "*" it is no wildcard: the
    // mesh below is not matched.
    const StyleSheet sheet = read("{ a: 1; }");
    ASSERT_EQ(sheet.styleRules.size(), 1u);
    EXPECT_EQ(sheet.styleRules[0].selector().str(), "");
    EXPECT_FALSE(sheet.styleRules[0].selector().match("T", Properties(), ContentType::Meshes, "k", Properties(), {}));
}

TEST(StyleSheetTextTest, AnyInvalidPartFailsTheWholeText)
{
    // The rows cover missing, misplaced and nested braces, text after the last rule, a missing or
    // second colon, empty values (empty parentheses count as such), stray slashes, and selectors
    // that do not parse, "meshes" among them because case matters. In the last row a good first
    // rule does not save the text: "b" has no colon, so no sheet is returned at all.
    for (const std::string text : {
             "Meshes color: red; }",
             "Meshes { color: red;",
             "} Meshes { color: red; }",
             "Meshes { a { color: red; } }",
             "Meshes { color: red; } trailing",
             "Meshes { color red; }",
             "Meshes { color: red: blue; }",
             "Meshes { color: ; }",
             "Meshes { color: (); }",
             "Meshes { label_pixel_offset: ( ); }",
             "Meshes { / color: red; }",
             "Meshes { a/b: 1; }",
             "Meshes: { color: red; }",
             "meshes { color: red; }",
             "Planes { a: 1 } Meshes { color: red; ; b }",
         })
        EXPECT_FALSE(StyleSheet::fromText(text)) << text;

    EXPECT_FALSE(StyleRule::fromText(""));
    // Both braces are present, but the closing one comes first.
    EXPECT_FALSE(StyleRule::fromText("} Meshes {"));
    // A single rule is read up to its closing brace and the rest is ignored, whereas a sheet
    // refuses trailing text. The empty declaration between the two semicolons is skipped.
    const std::optional<StyleRule> rule = StyleRule::fromText("Meshes { a: 1;; b: 2; } ignored");
    ASSERT_TRUE(rule);
    EXPECT_EQ(rule->declarations().paramNames(), (std::vector<std::string>{"a", "b"}));
}

TEST(StyleSheetTextTest, WrittenEmptyValuesAndInvalidSelectorsDoNotReadBack)
{
    StyleSheet sheet;
    // The writer accepts an empty value, but the reader refuses a declaration without one, so this
    // sheet does not survive the round trip.
    sheet.appendOrModify(Selector(), [](Properties& d) { d.setParam("label", std::string()); });
    EXPECT_FALSE(StyleSheet::fromText(sheet.toText(false)));

    Properties tree;
    tree.setParam("selector", std::string("Meshes:"));
    StyleRule rule;
    rule.configure(&tree);
    // The rule writes the rejected selector text as it was given, so reading the result fails on
    // the same colon.
    EXPECT_EQ(rule.toText(false), "Meshes: {\n}\n");
    EXPECT_FALSE(StyleRule::fromText(rule.toText(false)));
}
