/*
 * Tests a registration method that writes two boolean attributes, `_contributesToRegistration` and
 * `_frozen`, on the moving structures. Each flag has its own setting, made of a default and two
 * lists of names: a name in `selected` gives true, otherwise one in `notSelected` gives false,
 * otherwise the default holds. A parameterised test runs that rule over a table of cases. The
 * remaining tests save and reload the settings through JSON, check that an edit deep inside
 * reaches the method's signal, and create the method through the factory, which needs the plugin's
 * init first.
 */
#include "registration/ModifyBehavior.h"

#include "tests/deformation/CollectionDeformationTesting.h"

#include "plugin/RivizedPlugin.h"
#include "platform/core/Properties.h"
#include "platform/core/PropertiesIO.h"

#include <gtest/gtest.h>

#include <optional>

using namespace Revududu;
using Revududu::ASCRegistrationMethods::ModifyBehavior;
using Revududu::Testing::collectionOf;

namespace
{
using Strings = std::vector<std::string>;

// Plain values for one flag, so that a case fits on a few lines. {true, {}, {"T1"}} means true for
// all but T1.
struct FlagSetting
{
    bool defaultValue;
    Strings selected;
    Strings notSelected;
};

void set(ModifyBehavior::PerStructureBoolean& flag, const FlagSetting& setting)
{
    flag.defaultValue.setValue(setting.defaultValue);
    flag.selected.setValue(setting.selected);
    flag.notSelected.setValue(setting.notSelected);
}

// Three outcomes: true, false, or nothing if the attribute was never written. The last is how a
// test shows that a structure was left alone.
std::optional<bool> flagOf(const AnatomicalStructure& structure, const std::string& name)
{
    bool value = false;
    if (!structure.attributes().param(name, value))
        return std::nullopt;
    return value;
}

struct FlagCase
{
    std::string name;
    FlagSetting contribute;
    FlagSetting frozen;
    /// Per structure of L1, L2, L2, T1 (in index order): contributes, frozen.
    std::vector<std::pair<bool, bool>> expected;
};

// GoogleTest finds this through the namespace of FlagCase, so the two must stay together. Without
// it a failure would not show the case by its name.
void PrintTo(const FlagCase& c, std::ostream* os)
{
    *os << c.name;
}

class ModifyBehaviorFlagsTest : public ::testing::TestWithParam<FlagCase>
{
};

// GoogleTest builds test names from this, so a case name has to be unique and made of letters,
// digits or underscores.
std::string caseName(const ::testing::TestParamInfo<FlagCase>& info)
{
    return info.param.name;
}
}    // namespace

TEST_P(ModifyBehaviorFlagsTest, WritesBothFlagsOnEveryMovingStructure)
{
    const FlagCase& c = GetParam();
    // L2 occurs twice, since a listed name has to reach all structures that carry it and not just
    // the first.
    auto fixed = collectionOf({"L1"});
    auto moving = collectionOf({"L1", "L2", "L2", "T1"});
    // Values from before the method never survive it.
    for (int i = 0; i < moving->numAnatomicalStructures(); ++i)
    {
        // These are the opposites of the default settings, so in the "Defaults" case a value left
        // in place would fail.
        moving->anatomicalStructure(i)->attributes().setParam("_frozen", true);
        moving->anatomicalStructure(i)->attributes().setParam("_contributesToRegistration", false);
    }

    ModifyBehavior method;
    set(method.contribute.value(), c.contribute);
    set(method.frozen.value(), c.frozen);
    EXPECT_TRUE(method.computeRegistration(*fixed, *moving));

    // Guards the indexing of `expected` below.
    ASSERT_EQ(c.expected.size(), std::size_t(moving->numAnatomicalStructures()));
    for (int i = 0; i < moving->numAnatomicalStructures(); ++i)
    {
        const AnatomicalStructure& structure = *moving->anatomicalStructure(i);
        EXPECT_EQ(flagOf(structure, "_contributesToRegistration"), c.expected[i].first) << "structure " << i;
        EXPECT_EQ(flagOf(structure, "_frozen"), c.expected[i].second) << "structure " << i;
    }
    // The fixed collection is input; its structure must not even gain the attribute.
    EXPECT_EQ(flagOf(*fixed->anatomicalStructure(0), "_frozen"), std::nullopt);
}

// In "SelectedWinsOverNotSelected" L1 is in both frozen lists and ends frozen, and T1 is excluded
// from contributing. In "ListsMatchExactly" a different case, a mere prefix and a trailing blank
// match nothing, so all four contribute; both L2 are exempt from freezing and the unknown name
// "missing" is ignored.
INSTANTIATE_TEST_SUITE_P(
    Settings, ModifyBehaviorFlagsTest,
    ::testing::Values(
        FlagCase{"Defaults", {true, {}, {}}, {false, {}, {}}, {{true, false}, {true, false}, {true, false}, {true, false}}},
        FlagCase{"OnlySelectedContribute",
                 {false, {"L2"}, {}},
                 {false, {}, {}},
                 {{false, false}, {true, false}, {true, false}, {false, false}}},
        FlagCase{"SelectedWinsOverNotSelected",
                 {true, {}, {"T1"}},
                 {false, {"L1"}, {"L1", "T1"}},
                 {{true, true}, {true, false}, {true, false}, {false, false}}},
        FlagCase{"ListsMatchExactly",
                 {true, {}, {"l1", "L", "T1 "}},
                 {true, {}, {"L2", "missing"}},
                 {{true, true}, {true, false}, {true, false}, {true, true}}}),
    caseName);

TEST(ModifyBehaviorTest, AnEmptyMovingCollectionIsDoneAtOnce)
{
    auto fixed = collectionOf({"L1"});
    auto moving = collectionOf({});
    ModifyBehavior method;
    // Having nothing to do counts as success, not as failure.
    EXPECT_TRUE(method.computeRegistration(*fixed, *moving));
}

TEST(ModifyBehaviorTest, ConfigurationHoldsTwoSubTreesThatRoundTripThroughJSON)
{
    // L2 stands before L1 so that the round trip also shows whether the order within a list is
    // kept.
    ModifyBehavior original;
    set(original.contribute.value(), {false, {"L2", "L1"}, {"T1"}});
    set(original.frozen.value(), {true, {}, {"S1"}});

    Properties saved;
    original.configuration(&saved);
    for (const char* flag : {"contribute", "frozen"})
    {
        const Properties* sub = saved.subProperties(flag);
        ASSERT_NE(sub, nullptr) << flag;
        // Empty lists are saved too: `frozen` has nothing selected, but its sub-tree holds all
        // three names.
        EXPECT_EQ(sub->paramNames(), (Strings{"default", "not_selected", "selected"})) << flag;
        // Exactly two sub-trees, so a further one would have to be added here.
        EXPECT_EQ(saved.subPropertiesList().size(), 2u);
    }

    const std::optional<std::string> json = PropertiesIO::toJSONString(saved);
    // An ASSERT, because the text is dereferenced next.
    ASSERT_TRUE(json.has_value());
    const std::optional<Properties> reread = PropertiesIO::loadFromString(*json);
    ASSERT_TRUE(reread.has_value());
    // A new object with default settings, so the values checked below can have come from the JSON
    // and from nowhere else.
    ModifyBehavior restored;
    restored.configure(&*reread);
    EXPECT_FALSE(restored.contribute.value().defaultValue.value());
    EXPECT_EQ(restored.contribute.value().selected.value(), (Strings{"L2", "L1"}));
    EXPECT_EQ(restored.contribute.value().notSelected.value(), Strings{"T1"});
    EXPECT_TRUE(restored.frozen.value().defaultValue.value());
    EXPECT_EQ(restored.frozen.value().selected.value(), Strings{});
    EXPECT_EQ(restored.frozen.value().notSelected.value(), Strings{"S1"});

    // Saving the restored object has to give the same text as before, which also covers what the
    // single checks above do not look at.
    Properties again;
    restored.configuration(&again);
    EXPECT_EQ(PropertiesIO::toJSONString(again), json);

    // The defaults are the constructor's: contribute on, frozen off.
    restored.configureDefaults();
    // Both flags were loaded with the opposite of their defaults, so these checks fail if
    // configureDefaults leaves them alone.
    EXPECT_TRUE(restored.contribute.value().defaultValue.value());
    EXPECT_FALSE(restored.frozen.value().defaultValue.value());
    EXPECT_EQ(restored.contribute.value().selected.value(), Strings{});
}

TEST(ModifyBehaviorTest, SubPropertiesAreCollapsibleAndTightAndRelayEdits)
{
    ModifyBehavior method;
    Properties saved;
    method.configuration(&saved);
    for (const char* flag : {"contribute", "frozen"})
    {
        const Properties* sub = saved.subProperties(flag);
        ASSERT_NE(sub, nullptr);
        // The attributes are compared as a list, so their order counts as well as their values.
        EXPECT_EQ(sub->attributes(), (std::vector<PropertiesDetail::Attribute>{{"collapsible", "true"}, {"tight", "true"}}))
            << flag;
    }

    int changes = 0;
    SignalReceiver receiver;
    method.signalParametersChanged.connect(&receiver, [&] { ++changes; });
    // The edit is made two levels below the method, in the list of one flag. It has to arrive at
    // the method's own signal, and once.
    method.frozen.value().selected.setValue({"L1"});
    EXPECT_EQ(changes, 1);
}

TEST(ModifyBehaviorTest, InitOffersItUnderItsIdentifier)
{
    RivizedPlugin::RivizedPlugin plugin;
    // The factory is asked after init has succeeded, since that is the step expected to make the
    // identifier known.
    ASSERT_EQ(plugin.init(), 0);
    const std::unique_ptr<ASCRegistrationMethod> made = ASCRegistrationMethod::factory().create("ModifyBehavior");
    // A dynamic_cast of null gives null, so this one check covers both an unknown identifier and
    // an object of another type.
    ASSERT_NE(dynamic_cast<ModifyBehavior*>(made.get()), nullptr);
    EXPECT_EQ(made->name(), "Modify behavior (per structure)");
}
