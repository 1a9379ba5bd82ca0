/*
 * Checks that a CombinedStyle, which holds its values typed, answers reads exactly as the
 * Properties it writes would. One test fills a style through the append methods, the other lets
 * StyleRule::combineValues build styles from rules, with and without an object's attributes. Both
 * hand the result to expectSameReads, which writes the style once through toProperties() and then
 * reads each written name as ten types from both sides. Floating-point values are compared by
 * their bytes, so a difference in the last digit or in the sign of zero fails.
 */
#include "platform/core/ScopedLogCapture.h"
#include "style/CombinedStyle.h"
#include "style/StyleSheet.h"

#include <gtest/gtest.h>

#include <array>
#include <cmath>
#include <cstddef>
#include <cstring>
#include <limits>
#include <optional>
#include <string>

using namespace RivizedPlugin;
using Revududu::Properties;
using StyleRule = StyleSheet::StyleRule;

namespace
{
constexpr double infinity = std::numeric_limits<double>::infinity();

// Bit for bit, so that NaN and the sign of zero count.
template <class T>
bool sameValue(const T& a, const T& b)
{
    // With == a NaN would differ from itself and 0.0 would equal -0.0, so scalars, Eigen vectors
    // and lists of doubles go through memcmp. An empty list is settled by its size, because its
    // data() may be null.
    if constexpr (std::is_floating_point_v<T>)
        return std::memcmp(&a, &b, sizeof(T)) == 0;
    else if constexpr (std::is_base_of_v<Eigen::MatrixBase<T>, T>)
        return std::memcmp(a.data(), b.data(), sizeof(typename T::Scalar) * std::size_t(a.size())) == 0;
    else if constexpr (std::is_same_v<T, std::vector<double>>)
        return a.size() == b.size() && (a.empty() || std::memcmp(a.data(), b.data(), a.size() * sizeof(double)) == 0);
    else
        return a == b;
}

/// Reads the name as T from both and expects the same outcome and the same value.
template <class T>
void expectSameRead(const CombinedStyle& style, const Properties& written, const std::string& name)
{
    T typed{};
    T parsed{};
    const bool typedRead = style.read(name, typed);
    // The outcomes must agree also where the type does not fit the value, such as an int read of a
    // text. A failing ASSERT returns from this helper alone, so the caller goes on with the next
    // type.
    ASSERT_EQ(typedRead, written.param(name, parsed)) << name;
    // The values count only after a successful read: Eigen's default constructor leaves a vector
    // unset, so after two failed reads the two sides may hold different leftovers.
    EXPECT_TRUE(!typedRead || sameValue(typed, parsed)) << name;
}

/// Every read the GL objects make, and a few others, see the same values in the typed style as
/// in the parameters it writes.
void expectSameReads(const CombinedStyle& style)
{
    const Properties written = style.toProperties();
    // Equal counts here, and contains() for each written name below, together show that neither
    // side has a name the other lacks.
    EXPECT_EQ(written.paramNames().size(), style.size());
    for (const std::string& name : written.paramNames())
    {
        EXPECT_TRUE(style.contains(name)) << name;
        expectSameRead<double>(style, written, name);
        expectSameRead<float>(style, written, name);
        expectSameRead<bool>(style, written, name);
        expectSameRead<int>(style, written, name);
        expectSameRead<std::string>(style, written, name);
        expectSameRead<Eigen::Vector2d>(style, written, name);
        expectSameRead<Eigen::Vector3d>(style, written, name);
        expectSameRead<Eigen::Vector4d>(style, written, name);
        expectSameRead<std::vector<double>>(style, written, name);
        expectSameRead<std::optional<bool>>(style, written, name);
    }
    // A read of an unknown name must fail and leave the caller's value alone; callers can
    // therefore preset a default, here 7.
    double untouched = 7;
    EXPECT_FALSE(style.read("not_in_the_style", untouched));
    EXPECT_EQ(untouched, 7);
}
}    // namespace

TEST(CombinedStyleTest, TypedReadsMatchTheWrittenParametersForEveryKindOfValue)
{
    CombinedStyle style;
    // The first two rows are equal, and the last two differ only in the sign of their first zero.
    // A style that shared the text of equal colours by == would write -0.0 and 0.0 alike, which
    // the text comparison at the end of the test would catch.
    const std::array<std::array<double, 4>, 5> colors = {{{0.1, 0.2, 1.0 / 3.0, 0.5},
                                                          {0.1, 0.2, 1.0 / 3.0, 0.5},
                                                          {std::nan(""), 0, 0, 1},
                                                          {-0.0, 1e-300, 1, infinity},
                                                          {0.0, 1e-300, 1, infinity}}};
    const std::array<std::string, 5> colorNames = {"color", "color_label", "color_line", "color_point",
                                                   "color_polygon"};
    for (std::size_t i = 0; i < colors.size(); ++i)
        style.appendColor(colorNames[i], colors[i]);
    // This text comes with true and the four numbers it holds, the next one with false and zeros
    // because it holds no colour. Reads of both must still match what parsing the written text
    // gives.
    style.appendColorText("color_surface", "0.1 0.2 0.3 1.0", true, Eigen::Vector4d(0.1, 0.2, 0.3, 1.0));
    style.appendColorText("color_wireframe", "not a colour", false, Eigen::Vector4d::Zero());
    style.appendText("material_mode", "uniform");
    style.appendNumber("point_size", 1.0 / 3.0);
    style.appendNumber("shininess_surface", infinity);
    style.appendNumber("visibility", 0);
    style.appendNumber("visibility_line", 1);
    // A flag given as upper-case text, next to the flags given as the numbers 0 and 1 above.
    style.appendText("visibility_point", "TRUE");
    expectSameReads(style);

    const Properties written = style.toProperties();
    EXPECT_EQ(written.paramNames(),
              (std::vector<std::string>{"color", "color_label", "color_line", "color_point", "color_polygon",
                                        "color_surface", "color_wireframe", "material_mode", "point_size",
                                        "shininess_surface", "visibility", "visibility_line", "visibility_point"}));
    // Each colour as its own numbers write it, also where an equal one (0 and -0) came before.
    std::string text;
    for (std::size_t i = 0; i < colors.size(); ++i)
    {
        ASSERT_TRUE(written.param(colorNames[i], text));
        EXPECT_EQ(text, Properties::toText(Eigen::Vector4d(colors[i].data()))) << colorNames[i];
    }
    ASSERT_TRUE(written.param("point_size", text));
    EXPECT_EQ(text, Properties::toText(1.0 / 3.0));
}

TEST(CombinedStyleTest, CombinedRulesReadAsTheirWrittenStyle)
{
    // The selector stays empty: combineValues gets the rules directly, already chosen and in
    // order.
    const auto rule = [](std::vector<std::pair<std::string, std::string>> declarations) {
        Properties set;
        for (const auto& [name, value] : declarations)
            set.setParam(name, value);
        return StyleRule(Selector(), set);
    };
    // Hexadecimal and named colours, three numbers, folded alphas, scaled numbers (one to
    // infinity), flags, and the object's own colour through the override.
    const std::vector<StyleRule> rules = {
        rule({{"color", "#ff8000"}, {"color_line", "rebeccapurple"}, {"color_point", "0.5 0.25 0"},
              {"alpha_surface", "0.5"}, {"specular_surface", "Red"}, {"diffuse_surface", "#12"}}),
        rule({{"alpha_line", "+50%"}, {"point_size", "4"}, {"line_width", "1e308"}, {"visibility", "false"}}),
        rule({{"point_size", "+50%"}, {"line_width", "+1000%"}, {"allow_object_attributes_override", "true"},
              {"label", "50\\%"}}),
    };
    // The pointers refer to the elements of rules, which therefore has to stay alive and unchanged
    // until both combinations are done.
    std::vector<const StyleRule*> order;
    for (const StyleRule& r : rules)
        order.push_back(&r);
    Properties attributes;
    attributes.setParam("color", std::string("0 1 0"));
    attributes.setParam("outlineWidth", 2.5);

    // Capturing starts before the first combination, so the check at the end covers both
    // combinations and all the reads in between.
    Revududu::ScopedLogCapture log;
    // Expected on the way: point_size 4 with +50% becomes 6, and line_width 1e308 with +1000% is
    // multiplied by 11, which exceeds the largest double and gives infinity.
    const CombinedStyle withAttributes = StyleRule::combineValues(order, std::cref(attributes));
    expectSameReads(withAttributes);
    const CombinedStyle alone = StyleRule::combineValues(order, std::nullopt);
    expectSameReads(alone);
    EXPECT_TRUE(log.messages().empty());
}
