/*
 * Checks the content of the style sheets that a new ASCDisplayOptions starts with. A table holds
 * the expected rules of four sheets, and each declaration is read back as the type of its expected
 * value. The fifth sheet, at index 3, holds one colour rule per anatomy and is compared with
 * AnatomiesInfo instead. The last test looks at a parameter whose value follows these sheets.
 * Order counts as well as content, so moving a built-in sheet or rule breaks these tests even when
 * the styles stay the same.
 */
#include "display/ASCDisplayOptions.h"

#include "model/AnatomiesInfo.h"
#include "tests/display/DisplayOptionsTesting.h"

#include <gtest/gtest.h>

#include <Eigen/Core>

#include <algorithm>
#include <variant>

using namespace Revududu;
using namespace Revududu::Testing;
using RivizedPlugin::ContentType;
using RivizedPlugin::StyleSheet;

namespace
{
using Color = Eigen::Vector4d;
using Value = std::variant<bool, double, std::string, Color, Eigen::Vector2d>;

// The type held in value decides how the declaration is read, so alpha 1.0 is read as a number and
// alpha "-75%" as text.
struct Declaration
{
    const char* name;
    // Text has to be wrapped in std::string, because under some standard library rules for variant
    // a bare literal turns into the bool alternative. Numbers need a decimal point, since an int
    // such as 1 does not select double.
    Value value;
};

// The declarations may stand in any order, as the test sorts their names; the rules themselves
// must keep the order of the sheet.
struct ExpectedRule
{
    const char* selector;
    std::vector<Declaration> declarations;
};

const Color white(1, 1, 1, 1);
const Color yellow(1, 1, 0, 1);

// The rules of the four fixed sheets, with each value as the display reads it.
const std::vector<std::pair<std::string, std::vector<ExpectedRule>>>& fixedSheets()
{
    // Built on the first call and shared afterwards, so the returned reference stays valid for the
    // whole run. The anatomy colour sheet is left out because its content is compared with
    // AnatomiesInfo.
    static const std::vector<std::pair<std::string, std::vector<ExpectedRule>>> sheets = {
        {"Default Values",
         {{"*",
           {{"color", std::string("white")},
            {"alpha", 1.0},
            {"visibility", true},
            {"allow_object_attributes_override", true}}},
          {"Meshes",
           {{"color", white},
            {"visibility_surface", true},
            {"color_surface", white},
            {"visibility_line", true},
            {"color_line", white},
            {"visibility_cross_section", false},
            {"alpha_cross_section", std::string("-90%")},
            {"color_cross_section", white},
            {"visibility_wireframe", false},
            {"color_wireframe", white},
            {"color_outline", white},
            {"line_width", 1.0},
            {"visibility_outline", false},
            {"outline_width", 2.0},
            {"material_mode", std::string("uniform")},
            {"specular_surface", Color(0.1, 0.1, 0.1, 1)},
            {"shininess_surface", 50.0}}},
          {"Planes",
           {{"show_only_plane_normals", false},
            {"show_label_text", false},
            {"color", yellow},
            {"plane_normal_length", 10.0},
            {"visibility", false}}},
          {"Keypoints",
           {{"color", yellow},
            {"show_label_text", false},
            {"show_label_text_debug", false},
            {"as_crosshair", false},
            {"point_size", 5.0},
            {"label_pixel_offset", Eigen::Vector2d(6, 0)},
            {"visibility", true}}},
          {"Graphs",
           {{"point_size", 8.0},
            {"line_width", 3.0},
            {"visibility_point", true},
            {"visibility_line", true},
            {"visibility_circle_visualization", true},
            {"color", yellow},
            {"color_point", Color(1, 0, 0, 1)},
            {"color_line", Color(0, 0, 1, 1)},
            {"color_circle_visualization", Color(0, 1, 0, 1)},
            {"circle_visualization_feature_name", std::string("diameter")},
            {"line_blending_edge_feature_name", std::string()},
            {"line_blending_node_feature_name", std::string()},
            {"only_draw_nontrivial_nodes", true},
            {"draw_direction_on_lines", false},
            {"colormap", std::string("Grayscale")}}},
          {"PointClouds", {{"color", yellow}, {"show_label_text", false}, {"point_size", 5.0}, {"visibility", true}}},
          {"Splines",
           {{"color", Color(1, 0.5, 0.5, 1)},
            {"smooth_spline", true},
            {"tube_thickness", 0.0},
            {"tube_end_t", 1.0},
            {"show_label_text", false},
            {"point_size", 0.0},
            {"line_width", 1.0},
            {"visibility", true}}},
          {"Images", {{"visibility", false}}}}},
        {"Revududu System Selection behavior",
         {{"*:focus", {{"visibility_outline", true}}},
          {"*:!selected:any-selected", {{"alpha", std::string("-75%")}}},
          {"Keypoints:focus", {{"color", Color(1.0, 0.5, 0.0, 1.0)}, {"show_label_text", true}}},
          {"Images:focus", {{"visibility", false}}}}},
        {"Revududu System Projective visualization",
         {{R"(*[hidden_xrays="true"]:projective)", {{"visibility", false}}},
          {"Meshes:projective", {{"alpha_surface", 0.1}, {"outline_width", 2.0}, {"visibility_outline", true}}}}},
        {"Revududu System Hidden Attributes",
         {{R"(*[hidden="true"])", {{"visibility", false}}},
          {R"(*[[hidden="true"]])", {{"visibility", false}}},
          {R"(Meshes[[hidden_3d="true"]])", {{"visibility_surface", false}}},
          {R"(Meshes[hidden_3d="true"])", {{"visibility_surface", false}}}}},
    };
    return sheets;
}

// Reads the declaration as the type of the expected value and compares.
void expectDeclaration(const Properties& declarations, const Declaration& expected)
{
    SCOPED_TRACE(expected.name);
    std::visit(
        [&](const auto& value) {
            using T = std::decay_t<decltype(value)>;
            T read{};
            // This returns from the lambda only: an unreadable declaration skips its own
            // comparison, and the caller goes on with the next one.
            ASSERT_TRUE(declarations.param(expected.name, read));
            // Numbers may differ by 1e-7 in absolute terms, while isApprox scales its tolerance
            // with the smaller norm: for (6, 0) that is about 6e-7, and an all-zero vector would
            // match only exact zeros. The branches are chosen at compile time because strings and
            // flags have no isApprox.
            if constexpr (std::is_same_v<T, double>)
                EXPECT_NEAR(read, value, 1e-7);
            else if constexpr (std::is_base_of_v<Eigen::DenseBase<T>, T>)
                EXPECT_TRUE(read.isApprox(value, 1e-7)) << read.transpose();
            else
                EXPECT_EQ(read, value);
        },
        expected.value);
}
}    // namespace

TEST(ASCDisplayOptionsBuiltInStylesTest, FiveEnabledSheetsInOrderWithTheirRuleCounts)
{
    const ASCDisplayOptions options;
    EXPECT_EQ(sheetNames(options), builtInSheetNames());
    std::vector<std::size_t> counts;
    for (const StyleSheet& sheet : options.styleSheets)
    {
        EXPECT_TRUE(sheet.enabled.value()) << sheet.name.value();
        counts.push_back(sheet.styleRules.size());
    }
    // The 83 is the number of anatomies, so adding one to AnatomiesInfo means changing it here;
    // the other counts match the lengths of the lists in fixedSheets().
    EXPECT_EQ(counts, (std::vector<std::size_t>{8, 4, 2, 83, 4}));
}

TEST(ASCDisplayOptionsBuiltInStylesTest, FixedSheetsHoldTheirRulesAndTypedDeclarations)
{
    ASCDisplayOptions options;
    for (const auto& [sheetName, rules] : fixedSheets())
    {
        SCOPED_TRACE(sheetName);
        const StyleSheet* sheet = options.getStyleSheet(sheetName);
        ASSERT_NE(sheet, nullptr);
        // Fatal, because the loop below indexes both lists with the same i.
        ASSERT_EQ(sheet->styleRules.size(), rules.size());
        for (std::size_t i = 0; i < rules.size(); ++i)
        {
            SCOPED_TRACE(rules[i].selector);
            const StyleSheet::StyleRule& rule = sheet->styleRules[i];
            // The expected text goes through selector() and str() too, so both sides are compared
            // in the form str() gives.
            EXPECT_EQ(rule.selector().str(), selector(rules[i].selector).str());
            std::vector<std::string> names;
            for (const Declaration& declaration : rules[i].declarations)
            {
                names.push_back(declaration.name);
                expectDeclaration(rule.declarations(), declaration);
            }
            // The table lists names in a readable order, but paramNames() is expected sorted: for
            // "*" that is allow_object_attributes_override, alpha, color, visibility. Comparing
            // the whole list also catches a declaration that the table does not have.
            std::sort(names.begin(), names.end());
            EXPECT_EQ(rule.declarations().paramNames(), names) << "no other declarations";
        }
    }
}

TEST(ASCDisplayOptionsBuiltInStylesTest, OneColourRulePerAnatomyInKeyOrder)
{
    const ASCDisplayOptions options;
    const StyleSheet& colors = options.styleSheets[3];
    const auto& anatomies = AnatomiesInfo::instance().anatomies;
    // The loop walks both containers side by side, so equal sizes keep the rule iterator from
    // running past the end.
    ASSERT_EQ(colors.styleRules.size(), anatomies.size());
    auto rule = colors.styleRules.begin();
    for (const auto& [key, entry] : anatomies)
    {
        SCOPED_TRACE(key);
        EXPECT_EQ(rule->selector().str(), "Meshes#" + key);
        ASSERT_EQ(rule->selector().alternatives().size(), 1u);
        const RivizedPlugin::SelectorElem& alternative = rule->selector().alternatives()[0];
        EXPECT_EQ(alternative.contentType, ContentType::Meshes);
        EXPECT_FALSE(alternative.exactIdentifier) << "also the anatomy's parts";
        EXPECT_EQ(rule->declarations().paramNames(), std::vector<std::string>{"color"});
        Eigen::Vector4d color;
        ASSERT_TRUE(rule->declarations().param("color", color));
        // Compared in float without a tolerance: a float widened to double and narrowed again
        // keeps its exact value.
        EXPECT_EQ(color.cast<float>(), Eigen::Vector4f(entry.color[0], entry.color[1], entry.color[2], entry.color[3]));
        ++rule;
    }
}

TEST(ASCDisplayOptionsBuiltInStylesTest, ParameterDefaultsAreNotWrittenIntoTheSheetsButTheParametersFollowThem)
{
    // Only the default of "graphRenderMode" disagrees with its rule, which shows the circles: the
    // parameter says what the rule shows.
    const ASCDisplayOptions options;
    EXPECT_EQ(options.graphRenderMode.defaultValue(), ASCDisplayOptions::GraphRenderMode::CurveEdges);
    EXPECT_EQ(options.graphRenderMode.value(), ASCDisplayOptions::GraphRenderMode::DiameterEdges);
    // Starts false, so the last check passes only if the flag was really read as true.
    bool circles = false;
    // Sheet 0 is "Default Values" and its rule 4 is "Graphs", counting from "*" at 0.
    EXPECT_TRUE(options.styleSheets[0].styleRules[4].declarations().param("visibility_circle_visualization", circles));
    EXPECT_TRUE(circles);
}
