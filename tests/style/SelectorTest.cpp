/*
 * Checks Selector, a list of SelectorElem alternatives joined by commas, of which one match is
 * enough. The tests follow a text through configureFromString() or parse(), which split it at
 * commas and parse the pieces, to the canonical text, the matching and the storage in Properties.
 * A selector carries state between calls: its alternatives, its text and the last piece that
 * failed. Several tests therefore depend on the order of their calls.
 */
#include "platform/core/ScopedLogCapture.h"
#include "style/Selector.h"
#include "tests/style/ParsedSelector.h"

#include <gtest/gtest.h>

#include <cstddef>
#include <set>
#include <string>
#include <vector>

using namespace RivizedPlugin;
using Revududu::Properties;
using Revududu::ScopedLogCapture;
using Revududu::Testing::parsed;

namespace
{
// Fixes all but the structure's name: a mesh with the key "key", no attributes and the state
// "!focus".
bool matchesMesh(const Selector& selector, const std::string& structure)
{
    return selector.match(structure, Properties(), ContentType::Meshes, "key", Properties(), {"!focus"});
}
}    // namespace

TEST(SelectorTest, BlanksAroundCommasDoNotChangeTheCanonicalText)
{
    Selector selector;
    EXPECT_TRUE(selector.configureFromString(std::string(" Meshes#T1 ,\tImages:focus ,*:!focus\n")));
    EXPECT_EQ(selector.str(), "Meshes#T1,Images:focus,*:!focus");
    // str() must agree with the text that computeStr() gives.
    EXPECT_EQ(selector.computeStr(), selector.str());
    EXPECT_EQ(selector.alternatives().size(), 3u);
    EXPECT_FALSE(selector.invalidSelectorInput());
}

TEST(SelectorTest, CommasSplitOnlyOutsideParentheses)
{
    Selector selector;
    // The text has two commas, but the one inside the parentheses separates arguments, so two
    // alternatives result and not three.
    ASSERT_TRUE(selector.configureFromString(std::string("*@ids(1,2),Meshes")));
    ASSERT_EQ(selector.alternatives().size(), 2u);
    EXPECT_EQ(selector.alternatives()[0].annotations.at("ids").arguments, (std::vector<std::string>{"1", "2"}));
    EXPECT_EQ(selector.str(), "*@ids(1, 2),Meshes");
}

// A failing piece is recorded and the previous alternatives stay in force.
TEST(SelectorTest, FailedConfigurationKeepsTheSelectorAndRecordsTheFailingPiece)
{
    struct Case
    {
        std::string text;
        std::string invalid;
    };
    // Quotes do not protect a comma, so the first text is cut inside its attribute value and its
    // left half is what fails. A trailing comma leaves an empty last piece, recorded as "". The
    // recorded piece is trimmed: " meshes " is kept as "meshes".
    for (const Case& c : {Case{"*[a=\"x,y\"]", "*[a=\"x"}, Case{"Meshes,", ""}, Case{"", ""},
                          Case{"Images, meshes ,Planes", "meshes"}})
    {
        SCOPED_TRACE(c.text);
        // A fresh selector for each text, so that a failure recorded by one case cannot satisfy
        // the next.
        Selector selector = parsed("Images:focus");
        EXPECT_FALSE(selector.configureFromString(c.text));
        EXPECT_EQ(selector.str(), "Images:focus");
        EXPECT_EQ(selector.alternatives().size(), 1u);
        ASSERT_TRUE(selector.invalidSelectorInput());
        EXPECT_EQ(*selector.invalidSelectorInput(), c.invalid);
    }
}

TEST(SelectorTest, CachedTextIsAcceptedWithoutParsingAndKeepsTheRecordedFailure)
{
    Selector selector = parsed("Images:focus");
    EXPECT_FALSE(selector.configureFromString(std::string("Images:bad state")));
    // This is the text the selector already has, so the call succeeds without touching the
    // recorded failure. A caller cannot conclude from true that invalidSelectorInput() is empty.
    EXPECT_TRUE(selector.configureFromString(std::string("Images:focus")));
    EXPECT_EQ(*selector.invalidSelectorInput(), "Images:bad state");
    // A different text that parses replaces the alternatives and clears the record. Configuring
    // from nothing, below, fails and leaves "Planes" in force.
    EXPECT_TRUE(selector.configureFromString(std::string("Planes")));
    EXPECT_FALSE(selector.invalidSelectorInput());
    EXPECT_FALSE(selector.configureFromString(std::nullopt));
    EXPECT_EQ(selector.str(), "Planes");
}

TEST(SelectorTest, EmptyTextConfiguresOnlyTheEmptySelector)
{
    ScopedLogCapture log;
    Selector empty;
    // An empty selector already has the text "", so this is accepted as unchanged. For the
    // "Meshes" selector below, the same text is new input, which fails and is logged.
    EXPECT_TRUE(empty.configureFromString(std::string()));
    EXPECT_TRUE(log.messages().empty());

    Selector selector = parsed("Meshes");
    EXPECT_FALSE(selector.configureFromString(std::string()));
    ASSERT_EQ(log.messages().size(), 1u);
    EXPECT_EQ(log.messages()[0].text, "Selector \"\" could not be parsed.");
}

TEST(SelectorTest, ParseOfEmptyTextGivesTheEmptySelectorThatMatchesNothing)
{
    const std::optional<Selector> empty = Selector::parse("");
    ASSERT_TRUE(empty);
    EXPECT_EQ(empty->str(), "");
    EXPECT_TRUE(empty->alternatives().empty());
    // Without alternatives there is nothing that could match, in contrast to "*", which matches
    // any object.
    EXPECT_FALSE(matchesMesh(*empty, "T1"));
    // Blanks are not the empty text: they are parsed as a piece and fail. In the next line one
    // unknown piece fails the whole text, although "Meshes" is valid.
    EXPECT_FALSE(Selector::parse(" \t"));
    EXPECT_FALSE(Selector::parse("Meshes,bogus"));
}

TEST(SelectorTest, MatchesWhenAnyAlternativeMatches)
{
    // "T2.left" passes the second alternative, since it lies below T2 and the helper passes
    // "!focus". "T3" as a mesh fails both, but as an image it passes the first, which tests
    // neither the name nor the state.
    const Selector selector = parsed("Images,*#T2:!focus");
    EXPECT_TRUE(matchesMesh(selector, "T2.left"));
    EXPECT_FALSE(matchesMesh(selector, "T3"));
    EXPECT_TRUE(selector.match("T3", Properties(), ContentType::Images, "k", Properties(), {}));
}

// The structure's own tests rule an alternative out for all its objects at once; the objects'
// own tests (key, attributes) never do.
TEST(SelectorTest, AnAlternativeCanMatchInAStructureWhenItIsForTheKindAndPassesTheStructuresTests)
{
    Properties hidden;
    hidden.setParam("hidden", std::string("true"));
    struct Case
    {
        std::string selector;
        ContentType type;
        std::string structure;
        Properties attributes;
        std::set<std::string> pseudoClasses;
        // The indices of the alternatives that canMatchIn() lets through, in ascending order.
        std::vector<std::size_t> passing;
    };
    // The key "other" and the label "x" are tests of the object. In "T2.left" this alternative
    // must pass even though no object with them has been named.
    const std::string keyed = R"(Meshes#T2/=other[[label="x"]])";
    const std::string focused = R"(*[hidden="true"]:focus)";
    for (const Case& c : {Case{keyed, ContentType::Meshes, "T2.left", {}, {}, {0}},
                          Case{keyed, ContentType::Meshes, "T3", {}, {}, {}},
                          Case{keyed, ContentType::Planes, "T2", {}, {}, {}},
                          Case{focused, ContentType::Planes, "T3", hidden, {"focus"}, {0}},
                          Case{focused, ContentType::Planes, "T3", hidden, {"!focus"}, {}},
                          Case{focused, ContentType::Planes, "T3", {}, {"focus"}, {}},
                          Case{"Images,Meshes#T2", ContentType::Images, "T3", {}, {}, {0}},
                          Case{"Images,Meshes#T2", ContentType::Meshes, "T3", {}, {}, {}},
                          Case{"Images,Meshes#T2,*#=T2", ContentType::Meshes, "T2", {}, {}, {1, 2}}})
    {
        SCOPED_TRACE(c.selector + " in " + c.structure);
        const Selector selector = parsed(c.selector);
        std::vector<std::size_t> passing;
        // In the last case, for meshes in T2, the alternative for images falls out by its type and
        // the other two remain, which gives {1, 2}.
        for (std::size_t i = 0; i < selector.alternatives().size(); ++i)
            if (selector.alternatives()[i].canMatchIn(c.type, c.structure, c.attributes, c.pseudoClasses))
                passing.push_back(i);
        EXPECT_EQ(passing, c.passing);
    }
}

TEST(SelectorTest, AlternativesComposeWithOr)
{
    const SelectorElem meshes(ContentType::Meshes);
    const SelectorElem focused(std::nullopt, std::nullopt, std::nullopt, std::nullopt, std::nullopt, {"focus"});
    EXPECT_EQ((meshes || focused).str(), "Meshes,*:focus");

    Selector failed = parsed("Planes");
    // The failing text leaves "Planes" in place and only records "wrong". The combination below
    // must take over both the alternatives and that record.
    failed.configureFromString(std::string("wrong"));
    const Selector combined = failed || meshes;
    EXPECT_EQ(combined.str(), "Planes,Meshes");
    EXPECT_EQ(combined.invalidSelectorInput(), failed.invalidSelectorInput());
    EXPECT_EQ(Selector(std::vector<SelectorElem>{}).str(), "");
}

TEST(SelectorTest, LiteralParsesItsText)
{
    const std::optional<Selector> selector = "*:!selected:any-selected"_sel;
    ASSERT_TRUE(selector);
    EXPECT_EQ(selector->str(), "*:!selected:any-selected");
    // A colon with no name after it does not parse, and the literal then gives an empty optional.
    EXPECT_FALSE("Meshes:"_sel);
}

TEST(SelectorTest, TravelsThroughPropertyTreesAsItsText)
{
    Properties tree;
    // The tree hands out the canonical text, so the blank before the comma is gone when the
    // parameter is read as a string.
    tree.setParam("selector", parsed("Meshes:focus ,*"));
    tree.setParam("withDefault", parsed("Planes"), parsed("*"));
    std::string text;
    ASSERT_TRUE(tree.param("selector", text));
    EXPECT_EQ(text, "Meshes:focus,*");
    ASSERT_NE(tree.paramDefault("withDefault"), nullptr);
    // The default goes through the same conversion as the value and is kept beside it as text.
    EXPECT_EQ(tree.paramDefault("withDefault")->text, "*");

    Selector read;
    EXPECT_TRUE(tree.param("selector", read));
    EXPECT_EQ(read.str(), "Meshes:focus,*");

    Selector untouched = parsed("Images");
    // A missing parameter fails without recording anything. A parameter that is there but does not
    // parse, below, fails too and records its text; comparing the two tells the cases apart. The
    // selector keeps "Images" in both.
    EXPECT_FALSE(tree.param("missing", untouched));
    EXPECT_EQ(untouched.str(), "Images");
    EXPECT_FALSE(untouched.invalidSelectorInput());

    tree.setParam("selector", std::string("Meshes:(broken"));
    EXPECT_FALSE(tree.param("selector", untouched));
    EXPECT_EQ(untouched.str(), "Images");
    EXPECT_EQ(*untouched.invalidSelectorInput(), "Meshes:(broken");
}

// A selector's canonical text is what sheets store: it must configure back to the same selector.
TEST(SelectorTest, CanonicalTextReadsBackAsTheSameSelector)
{
    for (const std::string text : {
             // Annotations are sorted after an attribute value with unmatched ")", moving an
             // annotation's comma to where the parentheses balance.
             "*[a=\"))\"]@b(x,y)@a(()",
             "*[a=\")\"],Meshes",
             // An argument of blanks only is an empty argument, which must survive the writing.
             "*@a( ,x)",
             "*@a( )",
         })
    {
        SCOPED_TRACE(text);
        Selector selector;
        ASSERT_TRUE(selector.configureFromString(text));
        const std::optional<Selector> again = Selector::parse(selector.str());
        ASSERT_TRUE(again) << selector.str();
        EXPECT_EQ(again->str(), selector.str());
        // The counts must agree before the loop below uses the indices of one selector on the
        // other.
        ASSERT_EQ(again->alternatives().size(), selector.alternatives().size());
        // The arguments are compared as well as the text, because it is their number and content
        // that a blank argument could lose on the way.
        for (std::size_t i = 0; i < selector.alternatives().size(); ++i)
            for (const auto& [name, annotation] : selector.alternatives()[i].annotations)
                EXPECT_EQ(again->alternatives()[i].annotations.at(name).arguments, annotation.arguments);
    }
    Selector selector;
    ASSERT_TRUE(selector.configureFromString(std::string("*@a( ,x)")));
    // The argument of one blank is held as "" and written as a blank again. Written with nothing
    // before the comma it would be dropped when read back, leaving "x" as the only argument.
    EXPECT_EQ(selector.str(), "*@a( , x)");
    EXPECT_EQ(selector.alternatives()[0].annotations.at("a").arguments, (std::vector<std::string>{"", "x"}));
}
