/*
 * Checks how StyleRule::combine merges the declarations of several rules, in the given order, into
 * one style, and how the helpers of StyleProperty support that. A table row lists the rules, the
 * object's attributes if there are any, and what the style and the log must contain. The
 * parameterised test turns the row into StyleRule objects, combines them and compares. The tests
 * after it cover the property families, the named colours and the sheet made from an object's own
 * attributes.
 */
#include "platform/core/ScopedLogCapture.h"
#include "style/StyleProperty.h"
#include "style/StyleSheet.h"

#include <gtest/gtest.h>

#include <map>
#include <ostream>

using namespace RivizedPlugin;
using Revududu::Properties;
using Revududu::ScopedLogCapture;
using StyleRule = StyleSheet::StyleRule;
using Declarations = std::vector<std::pair<std::string, std::string>>;

namespace
{
// Stores each value as text, as a sheet declares it; turning it into colours and numbers is left
// to the combination.
Properties properties(const Declarations& values)
{
    Properties tree;
    for (const auto& [name, value] : values)
        tree.setParam(name, value);
    return tree;
}

// The shorthand and all the names it overwrites, as the tested library lists them, so the
// expectations below cover the whole family without repeating it.
const std::vector<std::string> colorNames = StyleProperty::propertyNamesToOverwrite("color");
const std::vector<std::string> alphaNames = StyleProperty::propertyNamesToOverwrite("alpha");

// One row of the table. Values in texts must be equal to the character, values in numbers may
// differ by 1e-6, and names in absent must not be in the style. The messages must match completely
// and in order.
struct CombinationCase
{
    // The expectations a case leaves out are empty.
    CombinationCase(std::string what, std::vector<Declarations> rules, std::optional<Declarations> objectAttributes,
                    std::map<std::string, std::string> texts = {},
                    std::map<std::string, std::vector<double>> numbers = {}, std::vector<std::string> absent = {},
                    std::vector<std::string> messages = {})
        : what(std::move(what))
        , rules(std::move(rules))
        , objectAttributes(std::move(objectAttributes))
        , texts(std::move(texts))
        , numbers(std::move(numbers))
        , absent(std::move(absent))
        , messages(std::move(messages))
    {
    }

    std::string what;
    std::vector<Declarations> rules;
    // Nothing means that combine gets no attributes at all, which is not the same as an empty set.
    std::optional<Declarations> objectAttributes;
    std::map<std::string, std::string> texts;                   // exact value texts
    std::map<std::string, std::vector<double>> numbers;         // read back as numbers
    std::vector<std::string> absent;
    std::vector<std::string> messages;
};

void PrintTo(const CombinationCase& c, std::ostream* out)
{
    *out << c.what;
}

// The expected numbers after a shorthand "color", which gives each member of the family the same
// red, green, blue and alpha.
std::map<std::string, std::vector<double>> everyColor(std::vector<double> rgba)
{
    std::map<std::string, std::vector<double>> colors;
    for (const std::string& name : colorNames)
        colors[name] = rgba;
    return colors;
}

// The alpha of "#FF000080": hexadecimal 80 is 128, and 128 / 255 is about 0.501961.
const double alpha80 = 128 / 255.0;
// -90% of an alpha: 1 - 90/100 (of 0.5 and of an alpha that was not set).
const double tenth = -90 / 100.0 + 1;

// Alphas end up as the fourth number of the colours and are not in the style themselves; a colour
// that was never set counts as opaque white. So alpha_surface 0.5 followed by alpha -90% gives
// color_surface an alpha of 0.5 * 0.1 = 0.05 and the other colours 0.1. The object's "-50%" works
// on the styled 0.5 and gives 0.25. A percentage scales an earlier value and is dropped when there
// is none, and an unreadable one leaves the earlier value: point_size stays 4 after "huge%".
const std::vector<CombinationCase> combinationCases = {
    {"a colour name with a more specific hexadecimal colour",
     {{{"color_surface", "#00FF00"}, {"color", "red"}}},
     std::nullopt,
     {{"color_surface", "0.000000 1.000000 0.000000 1.000000"},
      {"color", "1.000000 0.000000 0.000000 1.000000"},
      {"color_line", "1.000000 0.000000 0.000000 1.000000"}}},
    {"a later shorthand overrides an earlier specific colour",
     {{{"color_surface", "#00FF00"}}, {{"color", "blue"}}},
     std::nullopt,
     {{"color_surface", "0.000000 0.000000 1.000000 1.000000"}}},
    {"an alpha folds into every colour and disappears",
     {{{"alpha", "0.5"}, {"color", "red"}}},
     std::nullopt,
     {},
     everyColor({1, 0, 0, 0.5}),
     alphaNames},
    {"an alpha without a colour gives white with that alpha",
     {{{"alpha_surface", "0.5"}}},
     std::nullopt,
     {},
     {{"color_surface", {1, 1, 1, 0.5}}},
     {"alpha_surface", "color"}},
    {"hexadecimal colours with alpha; a malformed one stays as written",
     {{{"color", "#FF000080"}, {"color_line", "#F00F"}, {"color_point", "#GG0000"}}},
     std::nullopt,
     {{"color", "1.000000 0.000000 0.000000 0.501961"}, {"color_line", "#F00F"}, {"color_point", "#GG0000"}},
     {{"color", {1, 0, 0, alpha80}}}},
    {"three numbers get an opaque alpha, four stay",
     {{{"color_point", " 0.2 0.4 0.6 "}, {"color_line", "0.1 0.2 0.3 0.4"}, {"specular_surface", "0.1 0.1 0.1"}}},
     std::nullopt,
     {{"color_point", "0.2 0.4 0.6 1.0"}, {"color_line", "0.1 0.2 0.3 0.4"}, {"specular_surface", "0.1 0.1 0.1 1.0"}}},
    {"a colour name is case-sensitive",
     {{{"color", "Red"}}},
     std::nullopt,
     {{"color", "Red"}, {"color_surface", "Red"}}},
    {"-90% of the alpha after an alpha_surface of 0.5",
     {{{"alpha_surface", "0.5"}}, {{"alpha", "-90%"}}},
     std::nullopt,
     {},
     {{"color_surface", {1, 1, 1, 0.5 * tenth}}, {"color", {1, 1, 1, tenth}}, {"color_line", {1, 1, 1, tenth}}},
     alphaNames},
    {"+50% of an earlier point size",
     {{{"point_size", "4"}}, {{"point_size", "+50%"}}},
     std::nullopt,
     {},
     {{"point_size", {6}}}},
    {"a percentage of nothing sets nothing",
     {{{"point_size", "+50%"}, {"visibility", "50%"}}},
     std::nullopt,
     {},
     {},
     {"point_size", "visibility"}},
    {"an escaped percent sign and a two-character percentage are texts",
     {{{"label", "50\\%"}, {"width", "5%"}}},
     std::nullopt,
     {{"label", "50\\%"}, {"width", "5%"}}},
    {"two unreadable percentages give one message",
     {{{"point_size", "4"}, {"a", "big%"}}, {{"point_size", "huge%"}}},
     std::nullopt,
     {},
     {{"point_size", {4}}},
     {"a"},
     {"Could not parse as percentage big%"}},
    {"the object's colour and outline width override the style",
     {{{"allow_object_attributes_override", "1"}, {"color", "white"}, {"outline_width", "1"}}},
     Declarations{{"color", "blue"}, {"outlineWidth", "2"}, {"label", "kept out"}},
     {{"visibility_outline", "1"}},
     [] {
         // The object's blue replaces the styled white in the whole family, not just in "color".
         auto expected = everyColor({0, 0, 1, 1});
         // The object's outlineWidth of 2 replaces the styled 1 under the name outline_width and
         // also switches visibility_outline on. Its label is not taken over.
         expected["outline_width"] = {2};
         return expected;
     }(),
     {"label", "outlineWidth"}},
    {"the object's alpha is relative to the styled alpha",
     {{{"allow_object_attributes_override", "true"}, {"alpha", "0.5"}}},
     Declarations{{"alpha", "-50%"}},
     {},
     everyColor({1, 1, 1, 0.25})},
    {"without the override flag object attributes change nothing",
     {{{"color", "white"}}},
     Declarations{{"color", "blue"}, {"outlineWidth", "2"}},
     {{"color", "1.000000 1.000000 1.000000 1.000000"}},
     {},
     {"outline_width", "visibility_outline"}},
    {"no rules give an empty style", {}, std::nullopt},
};

class StyleCombinationTest : public testing::TestWithParam<CombinationCase>
{
};
}    // namespace

TEST_P(StyleCombinationTest, CombinesTheDeclarationsOfTheRulesInOrder)
{
    const CombinationCase& c = GetParam();
    std::vector<StyleRule> rules;
    // The empty selector would match no object, yet the declarations count: combine() uses the
    // rules it is given and leaves matching to its caller.
    for (const Declarations& declarations : c.rules)
        rules.emplace_back(Selector(), properties(declarations));
    // The pointers are taken in a second loop, after rules has stopped growing; an emplace_back in
    // between could move the elements and leave them dangling.
    std::vector<const StyleRule*> order;
    for (const StyleRule& rule : rules)
        order.push_back(&rule);
    // Kept in a named variable because std::cref below only refers to it, and a temporary would be
    // gone before combine() reads it.
    const std::optional<Properties> attributes =
        c.objectAttributes ? std::optional(properties(*c.objectAttributes)) : std::nullopt;

    // Starts after the rules are built, so building them cannot add to the messages compared at
    // the end.
    ScopedLogCapture log;
    const Properties style = attributes ? StyleRule::combine(order, std::cref(*attributes))
                                        : StyleRule::combine(order, std::nullopt);

    for (const auto& [name, text] : c.texts)
    {
        std::string value;
        EXPECT_TRUE(style.param(name, value)) << name;
        EXPECT_EQ(value, text) << name;
    }
    for (const auto& [name, expected] : c.numbers)
    {
        // Reading as a list serves both kinds of value: a colour gives four numbers and a point
        // size gives one.
        std::vector<double> value;
        ASSERT_TRUE(style.param(name, value)) << name;
        // Must hold before the loop, which indexes expected by the length of value.
        ASSERT_EQ(value.size(), expected.size()) << name;
        for (std::size_t i = 0; i < value.size(); ++i)
            EXPECT_NEAR(value[i], expected[i], 1e-6) << name << "[" << i << "]";
    }
    for (const std::string& name : c.absent)
        EXPECT_FALSE(style.hasParam(name)) << name;
    if (c.rules.empty())
    {
        EXPECT_TRUE(style.empty());
    }

    std::vector<std::string> messages;
    for (const Revududu::Log::Message& message : log.messages())
    {
        EXPECT_EQ(message.level, Revududu::Log::Error);
        EXPECT_EQ(message.category, "");
        messages.push_back(message.text);
    }
    // Cases that list no messages thereby require silence. For the two unreadable percentages this
    // expects one message, about "big%", and none about "huge%".
    EXPECT_EQ(messages, c.messages);
}
INSTANTIATE_TEST_SUITE_P(Cases, StyleCombinationTest, testing::ValuesIn(combinationCases));

TEST(StylePropertyTest, FamiliesNeedTheUnderscore)
{
    EXPECT_TRUE(StyleProperty::isColorPropertyName("color"));
    EXPECT_TRUE(StyleProperty::isColorPropertyName("color_x"));
    // Starting with the word is not enough: a member is the bare word or the word followed by an
    // underscore, in lower case.
    EXPECT_FALSE(StyleProperty::isColorPropertyName("colormap"));
    EXPECT_FALSE(StyleProperty::isColorPropertyName("Color"));
    EXPECT_TRUE(StyleProperty::isAlphaPropertyName("alpha_surface"));
    EXPECT_FALSE(StyleProperty::isAlphaPropertyName("alphabet"));
    EXPECT_TRUE(StyleProperty::isVisibilityPropertyName("visibility_line"));
    EXPECT_FALSE(StyleProperty::isVisibilityPropertyName("visible"));
    // A colour value does not require a name from the colour family, so diffuse_surface counts
    // here although it does not start with "color".
    EXPECT_TRUE(StyleProperty::isColorValuedPropertyName("diffuse_surface"));
    EXPECT_FALSE(StyleProperty::isColorValuedPropertyName("shininess_surface"));

    EXPECT_EQ(StyleProperty::propertyNamesToOverwrite("visibility").size(), 8u);
    EXPECT_EQ(StyleProperty::propertyNamesToOverwrite("alpha").back(), "alpha_wireframe");
    // A name that is already specific overwrites only itself.
    EXPECT_EQ(StyleProperty::propertyNamesToOverwrite("color_line"), std::vector<std::string>{"color_line"});
}

TEST(StylePropertyTest, NamedColorsAreTheCssLevel4Keywords)
{
    const auto& colors = StyleProperty::namedColors();
    EXPECT_EQ(colors.size(), 148u);
    // Each component is written as a byte divided by 255.0 because the comparison below is exact;
    // rounded decimals would not be equal.
    const std::vector<std::pair<std::string, StyleProperty::Rgba>> samples = {
        {"rebeccapurple", {0x66 / 255.0, 0x33 / 255.0, 0x99 / 255.0, 1}},
        {"grey", {128 / 255.0, 128 / 255.0, 128 / 255.0, 1}},
        {"gray", {128 / 255.0, 128 / 255.0, 128 / 255.0, 1}},
        {"lightgoldenrodyellow", {250 / 255.0, 250 / 255.0, 210 / 255.0, 1}},
        {"black", {0, 0, 0, 1}},
    };
    for (const auto& [name, rgba] : samples)
    {
        ASSERT_EQ(colors.count(name), 1u) << name;
        EXPECT_EQ(colors.at(name), rgba) << name;
    }
    EXPECT_EQ(colors.count("transparent"), 0u);
    // Repeated calls must give the same table, not a new copy, so references into it stay usable.
    EXPECT_EQ(&StyleProperty::namedColors(), &colors);
}

TEST(StylePropertyTest, OverrideSheetHoldsOneRuleThatMatchesNothing)
{
    Properties attributes;
    attributes.setParam("color", std::string("red"));
    // This text is no number, so the attribute is ignored as a whole: neither a width nor the
    // outline's visibility is declared.
    attributes.setParam("outlineWidth", std::string("wide"));
    const StyleSheet sheet = StyleProperty::createObjectAttributesOverrideStyle(attributes);
    ASSERT_EQ(sheet.styleRules.size(), 1u);
    EXPECT_EQ(sheet.name.value(), "");
    EXPECT_TRUE(sheet.styleRules[0].selector().alternatives().empty());
    // The colour is still the single shorthand at this point; it has not been spread over its
    // family.
    EXPECT_EQ(sheet.styleRules[0].declarations().paramNames(), std::vector<std::string>{"color"})
        << "a width that is no number sets no outline";

    // Without attributes there is still one rule, with no declarations, so a caller may use
    // styleRules[0] without checking.
    const StyleSheet empty = StyleProperty::createObjectAttributesOverrideStyle(Properties());
    ASSERT_EQ(empty.styleRules.size(), 1u);
    EXPECT_TRUE(empty.styleRules[0].declarations().paramNames().empty());
}
