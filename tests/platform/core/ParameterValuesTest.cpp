// What a parameter takes from a text, as its own declaration says: the words a user reads in a
// help text or a refusal, which texts it takes, its default as typed, and the values configure()
// finds and does not take.
#include "platform/core/Configurable.h"
#include "platform/core/Parameter.h"
#include "platform/core/SubProperty.h"

#include <gtest/gtest.h>

#include <cmath>
#include <functional>
#include <limits>
#include <optional>
#include <string>
#include <vector>

using namespace Revududu;

namespace
{
// The values 0, 1 and 2 match the positions of the labels given to motion and storedMotion.
enum class Motion
{
    Rigid,
    Affine,
    Free
};

// Holds plain parameters next to ones restricted by ranges, bounds or labels. The members register
// themselves in the order of declaration, before the constructor body adds the restrictions, and
// parameterOutsideRange() reports by that order. Moving a member can therefore change which value
// is named first.
struct Settings : Configurable
{
    Settings()
    {
        // Blanks after a comma are dropped: the accepted text reads "0 Rigid, 1 Affine, 2 Free"
        // although the spacing here is uneven.
        motion.setAttribute("values", "Rigid, Affine,Free");
        opacity.setRange(0.0, 1.5);
        // As a Choice the text is held to the listed values, and case counts: LNCC is taken, ncc
        // is refused.
        measure.setType(PropertiesDetail::Choice);
        measure.setAttribute("values", "NCC,LNCC");
        bounds.setRange(-2.0, 2.0);
        tint.setRange(0.0, 1.0);
        share.setBounds(0.0, 1.0);
        storedMotion.setValueNames("Rigid, Affine, Free");
    }
    Parameter<bool> flag{"flag", true, this};
    Parameter<int> iterations{"iterations", 3, this};
    Parameter<double> opacity{"opacity", 0.25, this};
    Parameter<Motion> motion{"motion", Motion::Affine, this};
    Parameter<Motion> unnamedMotion{"unnamedMotion", Motion::Free, this};
    Parameter<std::string> label{"label", "", this};
    Parameter<std::string> measure{"measure", "NCC", this};
    Parameter<std::optional<double>> limit{"limit", std::nullopt, this};
    Parameter<std::vector<double>> weights{"weights", {1.0, 0.5}, this};
    Parameter<Eigen::Vector4d> colour{"colour", Eigen::Vector4d(1, 0, 0, 1), this};
    Parameter<std::uint64_t> count{"count", 7, this};
    Parameter<std::vector<double>> bounds{"bounds", {}, this};
    Parameter<Eigen::Vector4d> tint{"tint", Eigen::Vector4d(0, 0, 0, 1), this};
    Parameter<double> share{"share", 0.5, this};
    Parameter<Motion> storedMotion{"storedMotion", Motion::Rigid, this};
};

// One row of the table: the exact wording of acceptedValues(), the default as text, and sample
// texts that accepts() must take or refuse.
struct Case
{
    const char* name;
    const char* accepted;
    const char* defaultText;
    std::vector<const char*> taken;
    std::vector<const char*> refused;
};

// Throws for an unknown name, so a misspelt table row fails the test instead of passing unnoticed.
// The reference is valid as long as the object lives.
const ParameterBase& parameterNamed(const Configurable& object, const std::string& name)
{
    for (const ParameterBase* parameter : object.parameters())
        if (parameter->name() == name)
            return *parameter;
    throw std::out_of_range(name);
}
}    // namespace

TEST(ParameterValuesTest, EachKindSaysWhatItTakesAndTakesExactlyThat)
{
    const Settings settings;
    // The ends of a range are included: opacity takes 0 and 1.5 and refuses -0.1 and 1.6. The rows
    // with numeric limits also refuse NaN. In lists and vectors the limits hold for each number,
    // so "1 3" fails for bounds because of the 3. Numbers are separated by blanks, colour refuses
    // three numbers, and an empty text is a list without elements. An enumeration with labels
    // takes their indices and not the label text, while the one without labels also takes 42.
    const std::vector<Case> cases = {
        {"flag", "a flag (true, false, 1 or 0)", "true", {"true", "FALSE", "1", "0"}, {"banana", "2", ""}},
        {"iterations", "an integer", "3", {"-4", "12"}, {"abc", "1.5", "", "3 4"}},
        {"opacity", "a number from 0 to 1.5", "0.25", {"0", "1.5", "0.7"}, {"abc", "-0.1", "1.6", "nan", "inf"}},
        {"motion", "an enumeration: 0 Rigid, 1 Affine, 2 Free", "1", {"0", "2"}, {"3", "-1", "Rigid", "42"}},
        {"unnamedMotion", "an enumeration", "2", {"0", "42"}, {"Free"}},
        {"label", "a text", "", {"", "anything at all"}, {}},
        {"measure", "a text: one of NCC, LNCC", "NCC", {"LNCC"}, {"ncc", "MI"}},
        {"limit", "a number or \"no value\"", "no value", {"2.5"}, {"none"}},
        {"weights", "a list of numbers", "1 0.5", {"", "1 2 3"}, {"1,2"}},
        {"colour", "4 numbers", "1 0 0 1", {"0 0 1 1"}, {"0 0 1", "red"}},
        {"count", "a non-negative integer", "7", {"0"}, {"-1"}},
        {"bounds", "a list of numbers from -2 to 2", "", {"", "-2 0 2"}, {"1 3", "nan", "1 inf"}},
        {"tint", "4 numbers from 0 to 1", "0 0 0 1", {"1 1 1 1"}, {"0 0 0 2", "nan 0 0 1", "-1 -1 -1 -1"}},
        {"share", "a number from 0 to 1", "0.5", {"0", "1"}, {"1.1", "nan"}},
        {"storedMotion", "an enumeration: 0 Rigid, 1 Affine, 2 Free", "0", {"2"}, {"3", "-1"}},
    };
    for (const Case& c : cases)
    {
        SCOPED_TRACE(c.name);
        const ParameterBase& parameter = parameterNamed(settings, c.name);
        EXPECT_EQ(parameter.acceptedValues(), c.accepted);
        EXPECT_EQ(parameter.defaultText(), std::optional<std::string>(c.defaultText));
        for (const char* text : c.taken)
            EXPECT_TRUE(parameter.accepts(text)) << text;
        for (const char* text : c.refused)
            EXPECT_FALSE(parameter.accepts(text)) << text;
    }
}

TEST(ParameterValuesTest, ConfigureRecordsWhatItDoesNotTakeOnlyWhileAsked)
{
    Settings settings;
    Properties given;
    // "abc" cannot be read as an integer, "0.5" is within its range, and "7" can be read but has
    // no label. The first and the last are recorded, yet only "abc" is dropped: motion ends up as
    // 7.
    given.setParam("iterations", "abc");
    given.setParam("opacity", "0.5");
    given.setParam("motion", "7");
    {
        // Recording lasts as long as such an object lives, which is why active() is false once
        // both scopes have closed.
        const RefusedParameterValues refused;
        {
            // The innermost scope records; the outer one sees nothing of it.
            const RefusedParameterValues inner;
            settings.configure(&given);
            ASSERT_EQ(inner.refusals().size(), 2u);
            EXPECT_EQ(inner.refusals()[0].name, "iterations");
            EXPECT_EQ(inner.refusals()[0].accepted, "an integer");
            EXPECT_EQ(inner.refusals()[0].text, "abc");
            EXPECT_EQ(inner.refusals()[1].name, "motion");
        }
        EXPECT_TRUE(refused.refusals().empty());
    }
    EXPECT_FALSE(RefusedParameterValues::active());
    // Values are read as before: the unreadable one dropped, the readable ones taken.
    EXPECT_EQ(settings.iterations.value(), 3);
    EXPECT_EQ(settings.opacity.value(), 0.5);
    EXPECT_EQ(settings.motion.value(), Motion(7));
}

// group() hands out the address of the held object itself, so a caller can go on to its
// parameters; an ordinary parameter answers nullptr. The sub-property has no accepted text of its
// own and returns an empty one.
TEST(ParameterValuesTest, ASubPropertyOffersItsObjectAsItsGroup)
{
    struct Outer : Configurable
    {
        // Unlike plain, the sub-property is not given an owner when it is constructed, so it has
        // to be registered here.
        Outer() { registerParameter(&inner); }
        SubProperty<Settings> inner{"inner", Settings()};
        Parameter<int> plain{"plain", 0, this};
    };
    const Outer outer;
    EXPECT_EQ(outer.inner.group(), &outer.inner.value());
    EXPECT_EQ(outer.inner.acceptedValues(), "");
    EXPECT_EQ(outer.plain.group(), nullptr);
}

// Values set in code or read from a stored configuration are not tested as they arrive: the
// object names the first one outside what its parameter takes (a sub-property's as
// "group/name"), so that a run can refuse it before it starts.
TEST(ParameterValuesTest, TheFirstValueHeldOutsideWhatItsParameterTakesIsNamed)
{
    struct Outer : Configurable
    {
        Outer() { registerParameter(&inner); }
        SubProperty<Settings> inner{"inner", Settings()};
    };
    Outer outer;
    // A reference into the held object, so what is set through it is seen by
    // outer.parameterOutsideRange().
    Settings& settings = outer.inner.value();
    EXPECT_EQ(outer.parameterOutsideRange(), std::nullopt);
    settings.iterations.setValue(-1000000);
    // Code may mean an enumerator without a label (a registration's mode 3 keeps only the result).
    settings.motion.setValue(Motion(7));
    // As a text, 7 would be refused by accepts() for want of a label. Held values are not checked
    // against labels, and iterations has no range to break.
    EXPECT_EQ(outer.parameterOutsideRange(), std::nullopt) << "without a range, anything goes";

    struct Case
    {
        std::function<void(Settings&)> set;
        std::string named;
    };
    // A single number is reported with "is", a list or vector with "holds" and the element at
    // fault: in {1, -inf} the 1 is within the range, so -inf is named. NaN must be caught although
    // it is neither below the minimum nor above the maximum.
    const Case cases[] = {
        {[](Settings& s) { s.opacity.setValue(2.0); },
         "the parameter \"inner/opacity\" is 2, but it takes a number from 0 to 1.5"},
        {[](Settings& s) { s.opacity.setValue(std::nan("")); },
         "the parameter \"inner/opacity\" is nan, but it takes a number from 0 to 1.5"},
        {[](Settings& s) { s.bounds.setValue({1.0, -std::numeric_limits<double>::infinity()}); },
         "the parameter \"inner/bounds\" holds -inf, but it takes a list of numbers from -2 to 2"},
        {[](Settings& s) { s.tint.setValue(Eigen::Vector4d(0, 0, 0, 2)); },
         "the parameter \"inner/tint\" holds 2, but it takes 4 numbers from 0 to 1"},
    };
    for (const Case& c : cases)
    {
        SCOPED_TRACE(c.named);
        // A new object for each case keeps an earlier bad value from being reported in place of
        // this one.
        Outer fresh;
        c.set(fresh.inner.value());
        EXPECT_EQ(fresh.parameterOutsideRange(), c.named);
    }
    // The first in registration order.
    settings.tint.setValue(Eigen::Vector4d(0, 0, 0, 2));
    // tint was set first, yet opacity is named because it is declared earlier. The values set
    // above for iterations and motion are still held and still passed over.
    settings.opacity.setValue(-1.0);
    EXPECT_EQ(outer.parameterOutsideRange(), "the parameter \"inner/opacity\" is -1, but it takes a number from 0 to 1.5");
}

// Bounds hold a value as a range does, but a configuration stores only the parameters' hints:
// a copy keeps them, a configuration does not carry them.
TEST(ParameterValuesTest, BoundsHoldTheValueWithoutBeingStored)
{
    // The checks up to the accepted texts ask the copy, so limits or labels lost in copying would
    // show there.
    const Settings original;
    const Settings copy(original);
    Properties configuration;
    copy.configuration(&configuration);
    EXPECT_TRUE(configuration.paramAttributes("share").empty());
    EXPECT_TRUE(configuration.paramAttributes("storedMotion").empty());
    // The two attributes are the minimum and the maximum that setRange() writes.
    EXPECT_EQ(configuration.paramAttributes("opacity").size(), 2u) << "a range set as a hint is stored";
    EXPECT_EQ(copy.share.acceptedValues(), "a number from 0 to 1");
    EXPECT_EQ(copy.storedMotion.acceptedValues(), "an enumeration: 0 Rigid, 1 Affine, 2 Free");

    Settings outside;
    outside.share.setValue(2.0);
    EXPECT_EQ(outside.parameterOutsideRange(), "the parameter \"share\" is 2, but it takes a number from 0 to 1");
    // The argument lists parameters to pass over, as pointers to members of the object asked. With
    // share left out, nothing else is outside its limits.
    EXPECT_EQ(outside.parameterOutsideRange({&outside.share}), std::nullopt) << "left to the step that uses it";
}
