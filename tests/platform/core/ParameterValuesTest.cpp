// What a parameter takes from a text, as its own declaration says: the words a user reads in a
// help text or a refusal, which texts it takes, its default as typed, and the values configure()
// finds and does not take.
#include "platform/core/Configurable.h"
#include "platform/core/Parameter.h"
#include "platform/core/SubProperty.h"

#include <gtest/gtest.h>

#include <optional>
#include <string>
#include <vector>

using namespace Revududu;

namespace
{
enum class Motion
{
    Rigid,
    Affine,
    Free
};

struct Settings : Configurable
{
    Settings()
    {
        motion.setAttribute("values", "Rigid, Affine,Free");
        opacity.setRange(0.0, 1.5);
        measure.setType(PropertiesDetail::Choice);
        measure.setAttribute("values", "NCC,LNCC");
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
};

struct Case
{
    const char* name;
    const char* accepted;
    const char* defaultText;
    std::vector<const char*> taken;
    std::vector<const char*> refused;
};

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
    given.setParam("iterations", "abc");
    given.setParam("opacity", "0.5");
    given.setParam("motion", "7");
    {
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

TEST(ParameterValuesTest, ASubPropertyOffersItsObjectAsItsGroup)
{
    struct Outer : Configurable
    {
        Outer() { registerParameter(&inner); }
        SubProperty<Settings> inner{"inner", Settings()};
        Parameter<int> plain{"plain", 0, this};
    };
    const Outer outer;
    EXPECT_EQ(outer.inner.group(), &outer.inner.value());
    EXPECT_EQ(outer.inner.acceptedValues(), "");
    EXPECT_EQ(outer.plain.group(), nullptr);
}
