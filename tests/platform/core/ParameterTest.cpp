/*
 * Exercises parameters on their own, through a property tree and inside an owning object. A value
 * set in code or read with configure() is compared with the held one, and the change signal fires
 * when they differ; configuration() goes the other way and writes the value, its default and its
 * attributes into the tree. Typed tests run the same steps over many value types, with Values
 * supplying two samples and Counted counting the signals. The last tests cover the link between a
 * parameter and its owner on move, copy and destruction.
 */
#include "platform/core/Parameter.h"
#include "platform/core/ScopedLogCapture.h"

#include <gtest/gtest.h>

#include <cmath>
#include <limits>

using namespace Revududu;

namespace
{
enum class Mode
{
    First,
    Second,
    Third
};

const double notANumber = std::numeric_limits<double>::quiet_NaN();

// Two distinct values of each parameter type to move between.
template <class T>
struct Values;
template <>
struct Values<bool>
{
    static bool a() { return false; }
    static bool b() { return true; }
};
template <>
struct Values<int>
{
    static int a() { return 3; }
    static int b() { return -7; }
};
template <>
struct Values<unsigned long>
{
    static unsigned long a() { return 1; }
    // The largest 64-bit unsigned value fits no signed 64-bit integer and no double exactly, so a
    // tree that went through either would lose it.
    static unsigned long b() { return 18446744073709551615ul; }
};
template <>
struct Values<double>
{
    static double a() { return 0.5; }
    // Far below the last digit of a text with six decimals, so a round trip in that form would
    // turn it into zero.
    static double b() { return -1e-300; }
};
template <>
struct Values<std::string>
{
    static std::string a() { return "alpha"; }
    static std::string b() { return "two words"; }
};
template <>
struct Values<Eigen::Vector4d>
{
    static Eigen::Vector4d a() { return Eigen::Vector4d(1, 0, 0, 1); }
    static Eigen::Vector4d b() { return Eigen::Vector4d(0.25, -3, 1e10, 0); }
};
template <>
struct Values<Mode>
{
    static Mode a() { return Mode::First; }
    static Mode b() { return Mode::Third; }
};
template <>
struct Values<std::optional<double>>
{
    static std::optional<double> a() { return std::nullopt; }
    static std::optional<double> b() { return 2.75; }
};
template <>
struct Values<std::optional<int>>
{
    static std::optional<int> a() { return 4; }
    static std::optional<int> b() { return std::nullopt; }
};
template <>
struct Values<std::optional<std::string>>
{
    static std::optional<std::string> a() { return std::nullopt; }
    // An empty text is a value and must not come back as std::nullopt, which is the other sample.
    static std::optional<std::string> b() { return ""; }
};
template <>
struct Values<std::vector<double>>
{
    static std::vector<double> a() { return {}; }
    static std::vector<double> b() { return {1.5, -2, 0}; }
};
template <>
struct Values<std::vector<std::string>>
{
    static std::vector<std::string> a() { return {"x"}; }
    // A blank inside an element and an empty last element show whether the list keeps its element
    // borders in the tree.
    static std::vector<std::string> b() { return {"x", "y z", ""}; }
};

template <class T>
class ParameterTypeTest : public testing::Test
{
};
using ParameterTypes = testing::Types<bool, int, unsigned long, double, std::string, Eigen::Vector4d, Mode,
                                      std::optional<double>, std::optional<int>, std::optional<std::string>,
                                      std::vector<double>, std::vector<std::string>>;
TYPED_TEST_SUITE(ParameterTypeTest, ParameterTypes);

// The connected handler captures this, so the object must stay at its address. Connecting after
// the parameter is built keeps the initial value out of the count.
template <class T>
struct Counted
{
    Parameter<T> parameter;
    int changes = 0;
    explicit Counted(T value)
        : parameter("p", std::move(value))
    {
        parameter.signalValueChanged.connect([this] { ++changes; });
    }
};
}    // namespace

TYPED_TEST(ParameterTypeTest, AnnouncesOnlyRealChanges)
{
    Counted<TypeParam> c(Values<TypeParam>::a());
    c.parameter.setValue(Values<TypeParam>::a());
    EXPECT_EQ(c.changes, 0);
    c.parameter.setValue(Values<TypeParam>::b());
    EXPECT_EQ(c.changes, 1);
    EXPECT_TRUE(c.parameter.value() == Values<TypeParam>::b());
}

// One configuration() call writes both value and default. The target starts at the first sample,
// so reading the second counts one change; reading the same tree again finds an equal value and
// leaves the count at 1.
TYPED_TEST(ParameterTypeTest, TravelsThroughAPropertyTreeWithItsDefault)
{
    Parameter<TypeParam> source("p", Values<TypeParam>::a());
    source.setValue(Values<TypeParam>::b());
    Properties tree;
    source.configuration(&tree);
    ASSERT_NE(tree.paramDefault("p"), nullptr);

    Counted<TypeParam> target(Values<TypeParam>::a());
    target.parameter.configure(&tree);
    EXPECT_TRUE(target.parameter.value() == Values<TypeParam>::b());
    EXPECT_EQ(target.changes, 1);
    target.parameter.configure(&tree);
    EXPECT_EQ(target.changes, 1);

    // The default went in too: a tree of defaults gives back the first value.
    tree.setParamValue("p", *tree.paramDefault("p"));
    target.parameter.configure(&tree);
    EXPECT_TRUE(target.parameter.value() == Values<TypeParam>::a());
}

TEST(ParameterTest, EnumerationIsStoredAsItsIntegerAndReadWithoutCheck)
{
    Parameter<Mode> mode("mode", Mode::Second);
    Properties tree;
    mode.configuration(&tree);
    // No enumerator has the value -1, so the 1 expected below must come from the tree, where
    // Mode::Second is kept as its number.
    int stored = -1;
    ASSERT_TRUE(tree.param("mode", stored));
    EXPECT_EQ(stored, 1);

    // 17 names no enumerator, but an enum class without a stated type is based on int, so it can
    // hold the number and the parameter hands it on unchanged.
    tree.setParam("mode", 17);
    mode.configure(&tree);
    EXPECT_EQ(static_cast<int>(mode.value()), 17);
}

TEST(ParameterTest, ConfigureWithoutAReadableKeyChangesNothing)
{
    Counted<int> c(5);
    Properties tree;
    // The key exists but its text cannot be read as an int, so the held 5 stays, with no signal
    // and no log entry.
    tree.setParam("p", std::string("not a number"));
    tree.setParam("other", 9);
    ScopedLogCapture log;
    c.parameter.configure(&tree);
    EXPECT_EQ(c.parameter.value(), 5);
    EXPECT_EQ(c.changes, 0);
    EXPECT_TRUE(log.messages().empty());
}

TEST(ParameterTest, NameWinsOverDeprecatedNames)
{
    Counted<int> c(0);
    c.parameter.addDeprecatedName("old");
    Properties tree;
    tree.setParam("p", 1);
    // With both keys present the 2 is ignored, and no warning is due because the current name was
    // found.
    tree.setParam("old", 2);
    ScopedLogCapture log;
    c.parameter.configure(&tree);
    EXPECT_EQ(c.parameter.value(), 1);
    EXPECT_TRUE(log.messages().empty());
}

TEST(ParameterTest, ValueFoundUnderADeprecatedNameIsTakenWithOneWarning)
{
    Counted<double> c(0.0);
    c.parameter.addDeprecatedName("older");
    c.parameter.addDeprecatedName("oldest");
    Properties tree;
    // Neither "p" nor "older" is in the tree, so the search has to go on to the second deprecated
    // name.
    tree.setParam("oldest", 4.5);
    ScopedLogCapture log;
    c.parameter.configure(&tree);

    EXPECT_EQ(c.parameter.value(), 4.5);
    EXPECT_EQ(c.changes, 1);
    const auto messages = log.messages();
    ASSERT_EQ(messages.size(), 1u);
    EXPECT_EQ(messages[0].level, Log::Warning);
    EXPECT_EQ(messages[0].category, "Core.Parameter");
    EXPECT_EQ(messages[0].text, "Using deprecated parameter name 'oldest'. Please use: 'p' instead.");
}

// NaN is unequal to itself, so a value just read never equals the held one, even when both came
// from the same tree. Two passes therefore give two signals, also for the list in which a single
// element is NaN.
TEST(ParameterTest, NotANumberIsAnnouncedOnEveryRead)
{
    Counted<std::optional<double>> optional(notANumber);
    Counted<std::vector<double>> vector(std::vector<double>{1, notANumber});
    Properties optionalTree;
    Properties vectorTree;
    optional.parameter.configuration(&optionalTree);
    vector.parameter.configuration(&vectorTree);
    for (int i = 0; i < 2; ++i)
    {
        optional.parameter.configure(&optionalTree);
        vector.parameter.configure(&vectorTree);
    }
    EXPECT_EQ(optional.changes, 2);
    EXPECT_EQ(vector.changes, 2);
}

TEST(ParameterTest, VectorInAnotherOrderIsAChange)
{
    Counted<std::vector<std::string>> c({"a", "b"});
    c.parameter.setValue({"a", "b"});
    EXPECT_EQ(c.changes, 0);
    c.parameter.setValue({"b", "a"});
    EXPECT_EQ(c.changes, 1);
}

TEST(ParameterTest, ConfigurationWritesTypeOnlyWhenSetAndAlwaysTheAttributes)
{
    Parameter<Mode> mode("mode", Mode::First);
    Properties tree;
    mode.configuration(&tree);
    EXPECT_EQ(tree.paramType("mode"), PropertiesDetail::NoType);
    EXPECT_TRUE(tree.paramAttributes("mode").empty());

    mode.setType(PropertiesDetail::Enumeration);
    mode.setAttribute("values", "First;Second;Third");
    mode.setAttribute("label", "Mode");
    mode.configuration(&tree);
    EXPECT_EQ(tree.paramType("mode"), PropertiesDetail::Enumeration);
    // The attributes are expected in the order of their names, label before values, although
    // values was set first.
    const std::vector<PropertiesDetail::Attribute> expected = {{"label", "Mode"}, {"values", "First;Second;Third"}};
    EXPECT_EQ(tree.paramAttributes("mode"), expected);
}

TEST(ParameterTest, RangeIsWrittenWithSixDecimals)
{
    struct Case
    {
        double min, max;
        const char* minText;
        const char* maxText;
    };
    // The third case shows two effects: 1e-7 is rounded to 0.000000 in the text, and a minimum
    // above the maximum is written as given, without a swap.
    for (const Case& c : {Case{0, 1, "0.000000", "1.000000"}, Case{-2, 100, "-2.000000", "100.000000"},
                          Case{0.5, 1e-7, "0.500000", "0.000000"}})
    {
        SCOPED_TRACE(c.minText);
        Parameter<double> p("p", 0);
        p.setRange(c.min, c.max);
        EXPECT_EQ(p.attributes().at("min"), c.minText);
        EXPECT_EQ(p.attributes().at("max"), c.maxText);
    }
}

TEST(ParameterTest, MoveAssignmentTakesEverythingButIdentityAndAlwaysAnnounces)
{
    Configurable owner;
    Counted<int> target(3);
    owner.registerParameter(&target.parameter);
    target.parameter.addDeprecatedName("legacy");

    // Source and target both hold 3, so the signal counted below comes from the assignment itself
    // and not from a different value.
    Parameter<int> source("source", 3);
    source.setAttribute("label", "Three");
    source.setType(PropertiesDetail::Number);
    target.parameter = std::move(source);

    EXPECT_EQ(target.changes, 1);
    // Name, owner and deprecated names stay with the target, so keys already stored for it can
    // still be read. Attributes and type come from the source, whose attributes are left empty.
    EXPECT_EQ(target.parameter.name(), "p");
    EXPECT_EQ(target.parameter.owner(), &owner);
    EXPECT_EQ(target.parameter.deprecatedNames(), std::vector<std::string>{"legacy"});
    EXPECT_EQ(target.parameter.attributes().at("label"), "Three");
    EXPECT_EQ(target.parameter.type(), PropertiesDetail::Number);
    EXPECT_TRUE(source.attributes().empty());
}

namespace
{
// Passing this registers each parameter with the object while it is constructed, in the order of
// declaration.
struct TitledSettings : Configurable
{
    Parameter<std::string> title{"title", "untitled", this};
    Parameter<std::vector<double>> weights{"weights", {1.0}, this};
};
}    // namespace

TEST(ParameterTest, CopiedAndMovedOwnersReachTheirOwnParameters)
{
    TitledSettings original;
    original.title.setValue("kept");
    original.title.addDeprecatedName("name");

    // The copy has to come first, as the move may empty the title of the original.
    TitledSettings copy(original);
    TitledSettings moved(std::move(original));
    for (TitledSettings* s : {&copy, &moved})
    {
        ASSERT_EQ(s->parameters().size(), 2u);
        // The list must point at the new object's own member. Pointers carried over from the
        // original would make configure() change the wrong object, or one that no longer exists.
        EXPECT_EQ(s->parameters()[0], &s->title);
        EXPECT_EQ(s->title.value(), "kept");
        EXPECT_EQ(s->title.deprecatedNames(), std::vector<std::string>{"name"});

        Properties tree;
        tree.setParam("weights", std::vector<double>{2, 3});
        int changes = 0;
        s->signalParametersChanged.connect([&] { ++changes; });
        s->configure(&tree);
        EXPECT_EQ(s->weights.value(), (std::vector<double>{2, 3}));
        EXPECT_EQ(changes, 1);
    }
}

// The parameter takes itself off the owner's list when it is destroyed; otherwise the owner would
// keep a dangling pointer.
TEST(ParameterTest, ParameterDestroyedBeforeItsOwnerIsUnregistered)
{
    Configurable owner;
    auto parameter = std::make_unique<Parameter<bool>>("flag", true, &owner);
    ASSERT_EQ(owner.parameters().size(), 1u);
    parameter.reset();
    EXPECT_TRUE(owner.parameters().empty());
}
