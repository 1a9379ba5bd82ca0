/*
 * Checks how a style sheet holds its rules in memory and carries them through a Properties tree.
 * Rules arrive by two routes: appendOrModify looks one up by its selector text and lets a callback
 * edit the declarations, while configure rebuilds the whole list from a tree that configuration
 * can write again. Signal emissions are counted by a receiver connected after the set-up, so that
 * the step under test is counted alone. A table of declarations pins the editor hints and the type
 * that a rule gives each of them when written.
 */
#include "platform/core/ScopedLogCapture.h"
#include "style/StyleSheet.h"
#include "tests/style/ParsedSelector.h"

#include <gtest/gtest.h>

#include <functional>
#include <ostream>

using namespace RivizedPlugin;
using Revududu::Properties;
using Revududu::ScopedLogCapture;
using StyleRule = StyleSheet::StyleRule;
using Attributes = std::vector<Properties::Attribute>;
using Revududu::Testing::parsed;
namespace Types = Revududu::PropertiesDetail;

namespace
{
// Counts the emissions of a signal while the counter lives.
class Emissions : public Revududu::SignalReceiver
{
public:
    // Counting starts at zero here, so create the counter after any set-up whose emissions should
    // not be counted.
    explicit Emissions(const Revududu::Signal& signal)
    {
        signal.connect(this, [this] { ++count; });
    }
    int count = 0;
};

// Builds the tree of one rule in the shape configure reads: a selector parameter beside a
// "Declarations" group. The value is the text "1" for any declaration, so tests using this compare
// names and order, not values.
Properties ruleGroup(const std::string& selector, const std::string& declaration)
{
    Properties group("styleRules");
    group.setParam("selector", selector);
    group.addSubProperties("Declarations")->setParam(declaration, std::string("1"));
    return group;
}
}    // namespace

TEST(StyleSheetTest, NewSheetIsEnabledNamedAndEmpty)
{
    const StyleSheet sheet("Mine");
    EXPECT_TRUE(sheet.enabled.value());
    EXPECT_EQ(sheet.name.value(), "Mine");
    EXPECT_TRUE(sheet.styleRules.empty());

    std::vector<std::string> registered;
    for (const Revududu::ParameterBase* p : sheet.parameters())
        registered.push_back(p->name());
    // Comparing whole vectors fixes the order of the parameters as well as their names.
    EXPECT_EQ(registered, (std::vector<std::string>{"enabled", "name", "styleRules"}));
}

TEST(StyleSheetTest, AppendOrModifyFindsRulesByCanonicalTextAndAnnouncesOncePerCall)
{
    StyleSheet sheet("Sheet");
    Emissions list(sheet.styleRules.signalValueChanged);
    sheet.appendOrModify(parsed("Meshes:focus,Images"), [](Properties& d) { d.setParam("color", std::string("red")); });
    EXPECT_EQ(list.count, 1);
    // The selector differs from the one above by a blank after the comma. Both have the same
    // canonical text, so this call edits the existing rule: the size stays 1 and the rule ends up
    // with both declarations.
    sheet.appendOrModify(parsed("Meshes:focus, Images"), [](Properties& d) { d.setParam("alpha", 0.5); });
    EXPECT_EQ(list.count, 2);

    ASSERT_EQ(sheet.styleRules.size(), 1u);
    // Names come back in alphabetical order: "alpha" was set second and stands first.
    EXPECT_EQ(sheet.styleRules[0].declarations().paramNames(), (std::vector<std::string>{"alpha", "color"}));

    // A selector built from a content type has a text too, "Planes". No rule has it yet, so this
    // call appends one.
    sheet.appendOrModify(SelectorElem(ContentType::Planes), [](Properties& d) { d.setParam("visibility", false); });
    EXPECT_EQ(list.count, 3);
    ASSERT_EQ(sheet.styleRules.size(), 2u);
    EXPECT_EQ(sheet.styleRules[1].selector().str(), "Planes");
}

TEST(StyleSheetTest, AppendOrModifyRefusesAMissingSelectorNamingTheSheet)
{
    StyleSheet sheet("Broken sheet");
    ScopedLogCapture log;
    // The colon has no state after it, so the literal yields no selector. The FAIL in the callback
    // proves that the edit does not run when the call is refused.
    EXPECT_FALSE(sheet.appendOrModify("Meshes:"_sel, [](Properties&) { FAIL() << "not called"; }));
    EXPECT_TRUE(sheet.styleRules.empty());
    ASSERT_EQ(log.messages(Revududu::Log::Error).size(), 1u);
    EXPECT_EQ(log.messages(Revududu::Log::Error)[0].text,
              "Attempting to append or modify style sheet with name Broken sheet with an invalid selector");
    EXPECT_EQ(log.messages(Revududu::Log::Error)[0].category, "");

    // An edit that changes nothing still creates the rule and counts as success.
    EXPECT_TRUE(sheet.appendOrModify("Meshes"_sel, [](Properties&) {}));
    EXPECT_EQ(sheet.styleRules.size(), 1u);
    // An empty edit is not skipped: calling a std::function without a target throws, and the
    // exception reaches the caller.
    EXPECT_THROW(sheet.appendOrModify(parsed("Meshes"), StyleSheet::Edit()), std::bad_function_call);
}

TEST(StyleSheetTest, ConfigureRebuildsTheRulesAndAnnouncesTheSheetOnce)
{
    StyleSheet sheet("Before");
    // This rule has to disappear: after configure the sheet holds the three rules of the tree, not
    // four.
    sheet.appendOrModify(parsed("Planes"), [](Properties&) {});
    Properties tree;
    tree.setParam("enabled", false);
    tree.setParam("name", std::string("After"));
    // "Meshes" comes twice on purpose. Where appendOrModify would edit the first rule, configure
    // makes a separate rule of each group, so the third one holds "color" alone.
    for (const auto& [selector, declaration] :
         {std::pair{"Meshes", "visibility"}, std::pair{"*:focus", "alpha"}, std::pair{"Meshes", "color"}})
        tree.addSubProperties("styleRules", ruleGroup(selector, declaration));

    // Connected after the set-up. The tree changes the flag, the name and the rules, yet the sheet
    // announces them together, once.
    Emissions announced(sheet.signalParametersChanged);
    sheet.configure(&tree);
    EXPECT_EQ(announced.count, 1);
    EXPECT_FALSE(sheet.enabled.value());
    EXPECT_EQ(sheet.name.value(), "After");
    ASSERT_EQ(sheet.styleRules.size(), 3u) << "configuration may repeat a selector text";
    EXPECT_EQ(sheet.styleRules[1].selector().str(), "*:focus");
    EXPECT_EQ(sheet.styleRules[2].declarations().paramNames(), std::vector<std::string>{"color"});

    Properties written;
    sheet.configuration(&written);
    EXPECT_EQ(written.subPropertiesAll("styleRules").size(), 3u);
    // Reading the written tree into a fresh sheet must give the same rules in the same order, the
    // repeated selector included.
    StyleSheet again;
    again.configure(&written);
    ASSERT_EQ(again.styleRules.size(), 3u);
    for (std::size_t i = 0; i < 3; ++i)
    {
        EXPECT_EQ(again.styleRules[i].selector().str(), sheet.styleRules[i].selector().str());
        EXPECT_EQ(again.styleRules[i].declarations().paramNames(), sheet.styleRules[i].declarations().paramNames());
    }
    // Written with the editor's hints: the visibility is a flag from now on.
    EXPECT_EQ(again.styleRules[0].declarations().paramType("visibility"), Types::Flag);
}

TEST(StyleSheetTest, RuleWithAnUnreadableSelectorWritesItBackMarkedInvalidAndKeepsMatching)
{
    Properties tree;
    tree.setParam("selector", std::string("Meshes"));
    StyleRule rule;
    rule.configure(&tree);
    // With nothing after the colon the text cannot be parsed. The rule goes on matching with
    // "Meshes", its last readable selector, and keeps the new text beside it. That text is what
    // configuration writes, so the input survives a round trip and the "invalid" attribute marks
    // it.
    tree.setParam("selector", std::string("Meshes:"));
    rule.configure(&tree);

    EXPECT_EQ(rule.selector().str(), "Meshes");
    EXPECT_TRUE(rule.selector().match("T1", Properties(), ContentType::Meshes, "m", Properties(), {}));
    Properties written;
    rule.configuration(&written);
    std::string text;
    EXPECT_TRUE(written.param("selector", text));
    EXPECT_EQ(text, "Meshes:");
    EXPECT_EQ(written.paramAttributes("selector"), (Attributes{{"label", "Selector"}, {"invalid", "true"}}));

    rule.configure(&tree);
    // A rule without an earlier readable selector has nothing to fall back on: it does not match
    // the mesh, but it still keeps the rejected text.
    StyleRule fresh;
    fresh.configure(&tree);
    EXPECT_FALSE(fresh.selector().match("T1", Properties(), ContentType::Meshes, "m", Properties(), {}));
    ASSERT_TRUE(fresh.selector().invalidSelectorInput());
}

TEST(StyleSheetTest, RuleConfigurationLayout)
{
    Properties declarations;
    declarations.setParam("point_size", 5.0);
    // The declarations are passed in without a group name; the rule names them "Declarations" and
    // gives them an empty label.
    const StyleRule rule(parsed("Keypoints"), declarations);
    EXPECT_EQ(rule.declarations().name(), "Declarations");
    EXPECT_EQ(rule.declarations().attributes(), (Attributes{{"label", ""}}));

    Properties written;
    rule.configuration(&written);
    EXPECT_EQ(written.paramNames(), std::vector<std::string>{"selector"});
    EXPECT_EQ(written.paramAttributes("selector"), (Attributes{{"label", "Selector"}}));
    const Properties* group = written.subProperties("Declarations");
    ASSERT_NE(group, nullptr);
    EXPECT_EQ(group->attributes(), (Attributes{{"label", ""}}));

    Properties without;
    without.setParam("selector", std::string("Planes"));
    StyleRule kept = rule;
    kept.configure(&without);
    EXPECT_EQ(kept.selector().str(), "Planes");
    EXPECT_EQ(kept.declarations().paramNames(), std::vector<std::string>{"point_size"}) << "no group: kept";
}

namespace
{
// One row: a declaration as text, with the attributes and the type that writing the rule must give
// it.
struct HintCase
{
    std::string name;
    std::string value;
    Attributes attributes;
    Types::ParamType type;
};

// GoogleTest finds this by argument-dependent lookup, so it has to stay in the namespace of
// HintCase. Without it a failure would show the bytes of the struct instead of the declaration.
void PrintTo(const HintCase& c, std::ostream* out)
{
    *out << c.name << " = \"" << c.value << '"';
}

// Copied into the rows below while they are initialised, so it must stay defined before them.
const Attributes slider01 = {{"min", "0.0"}, {"max", "1.0"}, {"step", "0.0001"}, {"withSlider", "true"}};

// Attributes and type can differ in what they depend on: "color_line" keeps "reduced" even for
// "red", but gets the type Color only when the value reads as one. For "alpha" the value decides
// both: " 1 " passes despite its blanks, while "+0.5" and "-75%" lose the slider as well as the
// type. "point_size" is a plain number whose name brings no hints.
const std::vector<HintCase> hintCases = {
    {"color_line", "0.1 0.2 0.3", {{"type", "reduced"}}, Types::Color},
    {"color", "1 0 0 1", {{"type", "reduced"}}, Types::Color},
    {"color_line", "red", {{"type", "reduced"}}, Types::NoType},
    {"ambient_surface", "0.1 0.1", {{"type", "reduced"}}, Types::NoType},
    {"alpha_surface", "0.5", slider01, Types::Number},
    {"alpha", " 1 ", slider01, Types::Number},
    {"alpha_surface", "-0.5", {}, Types::NoType},
    {"alpha", "+0.5", {}, Types::NoType},
    {"alpha", "-75%", {}, Types::NoType},
    {"tube_end_t", "1", slider01, Types::Number},
    {"visibility_line", "true", {}, Types::Flag},
    {"visibility", "0", {}, Types::Flag},
    {"visibility_line", "maybe", {}, Types::NoType},
    {"shininess_surface", "50", {{"min", "1.0"}, {"max", "256.0"}, {"step", "1.0"}, {"withSlider", "true"}},
     Types::Number},
    {"shininess_surface", "-5", {}, Types::NoType},
    {"material_mode", "uniform", {{"values", "uniform,color,texture,shader,face_label,vertex_label"}}, Types::Choice},
    {"colormap", "Jet", {{"values", "Grayscale,Hot,Cool,Jet,Rainbow,Viridis,Plasma,Inferno,Magma,Turbo"}},
     Types::Choice},
    {"point_size", "5", {}, Types::NoType},
};

class StyleRuleHintTest : public testing::TestWithParam<HintCase>
{
};
}    // namespace

// The value goes in as text, so a type such as Number or Flag in the result was worked out by the
// rule from the name and the text.
TEST_P(StyleRuleHintTest, ConfigurationGivesEachDeclarationItsEditorHints)
{
    const HintCase& c = GetParam();
    Properties declarations;
    declarations.setParam(c.name, c.value);
    // Hints written before are replaced, not merged.
    declarations.setParamAttributes(c.name, {{"stale", "1"}});
    const StyleRule rule(Selector(), declarations);

    Properties written;
    rule.configuration(&written);
    const Properties& group = *written.subProperties("Declarations");
    EXPECT_EQ(group.paramAttributes(c.name), c.attributes);
    EXPECT_EQ(group.paramType(c.name), c.type);
}
// Instances are numbered from 0 in row order, so number 7 is the row with "+0.5". Inserting a row
// shifts the numbers after it.
INSTANTIATE_TEST_SUITE_P(Rows, StyleRuleHintTest, testing::ValuesIn(hintCases));

TEST(StyleSheetTest, CopiesAreDeepAndIndependent)
{
    StyleSheet sheet("Original");
    sheet.appendOrModify(parsed("Meshes"), [](Properties& d) { d.setParam("color", std::string("red")); });
    // Sends the rule through a tree with an unreadable selector, so that the original holds
    // rejected text and the copy can be checked for carrying it too.
    Properties tree;
    sheet.styleRules[0].configuration(&tree);
    tree.setParam("selector", std::string("Meshes:"));
    sheet.styleRules[0].configure(&tree);

    StyleSheet copy = sheet;
    // If the two sheets shared their rules, this edit would turn the original's colour blue as
    // well.
    copy.appendOrModify(parsed("Meshes"), [](Properties& d) { d.setParam("color", std::string("blue")); });
    copy.name.setValue("Copy");
    std::string color;
    sheet.styleRules[0].declarations().param("color", color);
    EXPECT_EQ(color, "red");
    EXPECT_EQ(sheet.name.value(), "Original");
    ASSERT_TRUE(copy.styleRules[0].selector().invalidSelectorInput());
    EXPECT_EQ(*copy.styleRules[0].selector().invalidSelectorInput(), "Meshes:");

    // The copy announces its own changes, and only its own.
    Emissions original(sheet.signalParametersChanged);
    Emissions copied(copy.signalParametersChanged);
    copy.appendOrModify(parsed("Planes"), [](Properties&) {});
    EXPECT_EQ(original.count, 0);
    EXPECT_EQ(copied.count, 1);
}
