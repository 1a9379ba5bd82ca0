/*
 * Checks a single selector element from its text to its decision. The first table drives
 * SelectorElem::parse and compares the canonical text from str(), or the logged reason for a
 * failure. The second table parses a selector and runs match() against a described object, then
 * asks canMatchIn() and matchObject() the same question in two halves. Single tests in between
 * look at the parsed fields, the content type names and the limits of attribute tests.
 */
#include "platform/core/Properties.h"
#include "platform/core/ScopedLogCapture.h"
#include "style/SelectorElem.h"

#include <gtest/gtest.h>

#include <ostream>

using namespace RivizedPlugin;
using Revududu::Properties;
using Revududu::ScopedLogCapture;

namespace
{
struct ParseCase
{
    std::string text;
    std::optional<std::string> canonical;    // nothing: the parse fails
    std::string message;                     // the debug message, if one is logged
};

// GoogleTest finds this by argument-dependent lookup and prints the text in failure messages
// instead of the bytes of the struct.
void PrintTo(const ParseCase& c, std::ostream* out)
{
    *out << '"' << c.text << '"';
}

class SelectorElemParseTest : public testing::TestWithParam<ParseCase>
{
};

// The canonical text sorts pseudo classes and annotations, so ":focus:!focus" becomes
// ":!focus:focus" and "@a" moves before "@b". Attribute tests with an empty value are left out of
// it. In "@a( x ,, y, )" the arguments are trimmed, the piece with nothing between two commas is
// dropped, and the last piece, a blank, stays as an empty argument that is written as one blank.
const std::vector<ParseCase> parseCases = {
    {"*", "*", ""},
    {"Meshes", "Meshes", ""},
    {"Final", "Final", ""},
    {"meshes", std::nullopt, ""},
    {"Vertices", std::nullopt, ""},
    {" Meshes", std::nullopt, "Selector \" Meshes\" could not be parsed."},
    {"Meshes ", std::nullopt, "Selector \"Meshes \" could not be parsed."},
    {"", std::nullopt, "Selector \"\" could not be parsed."},
    {"*#", std::nullopt, "Selector \"*#\" could not be parsed."},
    {"*:focus[a=\"b\"]", std::nullopt, "Selector \"*:focus[a=\"b\"]\" could not be parsed."},
    {"*:!selected:any-selected", "*:!selected:any-selected", ""},
    {"*:focus:!focus:is2d", "*:!focus:focus:is2d", ""},
    {"Keypoints#T1.left/key.sub:focus", "Keypoints#T1.left/key.sub:focus", ""},
    {"Meshes#=L1/=mesh[hidden=\"true\"][[hidden_3d=\"1 2, x!\"]]:selected@tag(a, b)",
     "Meshes#=L1/=mesh[hidden=\"true\"][[hidden_3d=\"1 2, x!\"]]:selected@tag(a, b)", ""},
    {"*[hidden=\"\"][[a=\"\"]]", "*", ""},
    {"*:made-up-state", "*:made-up-state", ""},
    {"*@b(1)@a( x ,, y, )", "*@a(x, y,  )@b(1)", ""},
    {"*@a()", "*@a()", ""},
    {"*@a(1)@a(2)", std::nullopt,
     "Selector \"*@a(1)@a(2)\": annotation \"@a\" appears more than once; use \"@name(x, y)\" for OR semantics."},
};
}    // namespace

TEST_P(SelectorElemParseTest, ParsesToTheCanonicalTextOrLogsWhy)
{
    const ParseCase& c = GetParam();
    ScopedLogCapture log;
    const std::optional<SelectorElem> elem = SelectorElem::parse(c.text);
    // Stops on a mismatch, because the comparison below dereferences c.canonical whenever an
    // element was parsed.
    ASSERT_EQ(elem.has_value(), c.canonical.has_value());
    if (elem)
    {
        EXPECT_EQ(elem->str(), *c.canonical);
    }

    const auto messages = log.messages();
    // No expected message means that nothing may be logged, which also holds for some failures:
    // "meshes" and "Vertices" are well formed but name no content type, and they fail silently.
    if (c.message.empty())
    {
        EXPECT_TRUE(messages.empty());
    }
    else
    {
        ASSERT_EQ(messages.size(), 1u);
        EXPECT_EQ(messages[0].level, Revududu::Log::Debug);
        EXPECT_EQ(messages[0].category, "RivizedPlugin");
        EXPECT_EQ(messages[0].text, c.message);
    }
}
// TEST_P alone runs nothing; this line creates one run for each row of the table.
INSTANTIATE_TEST_SUITE_P(Texts, SelectorElemParseTest, testing::ValuesIn(parseCases));

TEST(SelectorElemTest, ParseFillsEveryTest)
{
    // The "=" after "#" asks for the exact identifier. The key has none, so "k" would also match
    // keys below it, such as "k.x".
    const auto elem = SelectorElem::parse("Planes#=T1/k[s=\"\"][[o=\"v w\"]]:!focus@w(1,  2)");
    ASSERT_TRUE(elem);
    EXPECT_EQ(elem->contentType, ContentType::Planes);
    EXPECT_EQ(elem->identifier, "T1");
    EXPECT_TRUE(elem->exactIdentifier);
    EXPECT_EQ(elem->key, "k");
    EXPECT_FALSE(elem->exactKey);
    // The test for an empty value is kept in the element, although str() leaves such a test out of
    // the canonical text.
    EXPECT_EQ(elem->structureAttribute, SelectorElem::AttributeTest("s", ""));
    EXPECT_EQ(elem->objectAttribute, SelectorElem::AttributeTest("o", "v w"));
    EXPECT_EQ(elem->pseudoClasses, std::set<std::string>{"!focus"});
    ASSERT_EQ(elem->annotations.count("w"), 1u);
    EXPECT_EQ(elem->annotations.at("w").arguments, (std::vector<std::string>{"1", "2"}));
}

TEST(SelectorElemTest, EveryContentTypeTextFormIsAType)
{
    // The loop relies on the content types having the consecutive values 0 to 8. A type with a
    // higher value would need a higher bound here to be checked.
    for (int i = 0; i <= 8; ++i)
    {
        const auto type = static_cast<ContentType>(i);
        SCOPED_TRACE(std::string(toString(type)));
        const auto elem = SelectorElem::parse(std::string(toString(type)));
        ASSERT_TRUE(elem);
        EXPECT_EQ(elem->contentType, type);
    }
}

namespace
{
// One selector and the object it is tried on. A type of nothing is an object without a content
// type, which "*" matches and "Meshes" does not.
struct MatchCase
{
    const char* selector;
    const char* structure;
    std::optional<ContentType> type;
    const char* key;
    std::vector<std::pair<std::string, std::string>> structureAttributes;
    std::vector<std::pair<std::string, std::string>> objectAttributes;
    std::set<std::string> pseudoClasses;
    bool matches;
};

// The values go in as texts, so the number and flag comparisons in the table all start from what
// the texts read as.
Properties attributes(const std::vector<std::pair<std::string, std::string>>& values)
{
    Properties p;
    for (const auto& [name, value] : values)
        p.setParam(name, value);
    return p;
}

void PrintTo(const MatchCase& c, std::ostream* out)
{
    *out << c.selector << " on " << c.structure << "/" << c.key;
}

class SelectorElemMatchTest : public testing::TestWithParam<MatchCase>
{
};

const ContentType mesh = ContentType::Meshes;

// Identifiers and keys match by whole parts between dots: "T1" covers "T1.left.upper" but not
// "T10". Attribute values may match as flags or as numbers: "true" accepts "1", and "2" accepts "
// 002 ", "2.0", "2mm" and "0x2". Equal texts match without being equal numbers, which is why "nan"
// matches "nan" but not "NaN". A negated pseudo class such as ":!focus" holds when "!focus" is
// given and also when "focus" is merely absent, so an unknown ":!made-up" holds too.
const std::vector<MatchCase> matchCases = {
    {"*", "T1", std::nullopt, "k", {}, {}, {}, true},
    {"Meshes", "T1", std::nullopt, "k", {}, {}, {}, false},
    {"Meshes", "T1", ContentType::Images, "k", {}, {}, {}, false},
    {"Meshes", "T1", mesh, "k", {}, {}, {}, true},
    {"*#T1", "T1.left.upper", mesh, "k", {}, {}, {}, true},
    {"*#T1", "T10", mesh, "k", {}, {}, {}, false},
    {"*#=T1", "T1", mesh, "k", {}, {}, {}, true},
    {"*#=T1", "T1.left", mesh, "k", {}, {}, {}, false},
    {"*/a.b", "T1", mesh, "a.b.c", {}, {}, {}, true},
    {"*/a.b", "T1", mesh, "a.bc", {}, {}, {}, false},
    {"*/=a.b", "T1", mesh, "a.b.c", {}, {}, {}, false},
    {"*[hidden=\"true\"]", "T1", mesh, "k", {{"hidden", " TRUE\t"}}, {}, {}, true},
    {"*[hidden=\"true\"]", "T1", mesh, "k", {{"hidden", "1"}}, {}, {}, true},
    {"*[hidden=\"false\"]", "T1", mesh, "k", {{"hidden", "0"}}, {}, {}, true},
    {"*[hidden=\"true\"]", "T1", mesh, "k", {{"hidden", "yes"}}, {}, {}, false},
    {"*[hidden=\"true\"]", "T1", mesh, "k", {}, {{"hidden", "true"}}, {}, false},
    {"*[v=\"\"]", "T1", mesh, "k", {{"v", ""}}, {}, {}, true},
    {"*[v=\"\"]", "T1", mesh, "k", {}, {}, {}, false},
    {"*[n=\"2\"]", "T1", mesh, "k", {{"n", " 002 "}}, {}, {}, true},
    {"*[n=\"2\"]", "T1", mesh, "k", {{"n", "2.0"}}, {}, {}, true},
    {"*[n=\"2\"]", "T1", mesh, "k", {{"n", "2mm"}}, {}, {}, true},
    {"*[n=\"2\"]", "T1", mesh, "k", {{"n", "0x2"}}, {}, {}, true},
    {"*[n=\"2\"]", "T1", mesh, "k", {{"n", "3"}}, {}, {}, false},
    {"*[n=\"-0\"]", "T1", mesh, "k", {{"n", "0.0"}}, {}, {}, true},
    {"*[n=\"nan\"]", "T1", mesh, "k", {{"n", "nan"}}, {}, {}, true},
    {"*[n=\"nan\"]", "T1", mesh, "k", {{"n", "NaN"}}, {}, {}, false},
    {"*[w=\"Word\"]", "T1", mesh, "k", {{"w", "word"}}, {}, {}, false},
    {"*[w=\"a b\"]", "T1", mesh, "k", {{"w", "a  b"}}, {}, {}, false},
    {"Meshes[[hidden_3d=\"true\"]]", "T1", mesh, "k", {}, {{"hidden_3d", "1"}}, {}, true},
    {"*:focus", "T1", mesh, "k", {}, {}, {"focus", "!selected"}, true},
    {"*:focus", "T1", mesh, "k", {}, {}, {"!focus"}, false},
    {"*:focus", "T1", mesh, "k", {}, {}, {}, false},
    {"*:!focus", "T1", mesh, "k", {}, {}, {"!focus"}, true},
    {"*:!focus", "T1", mesh, "k", {}, {}, {}, true},
    {"*:!focus", "T1", mesh, "k", {}, {}, {"focus"}, false},
    {"*:!selected:any-selected", "T1", mesh, "k", {}, {}, {"!selected", "any-selected"}, true},
    {"*:!selected:any-selected", "T1", mesh, "k", {}, {}, {"selected", "any-selected"}, false},
    {"*:made-up", "T1", mesh, "k", {}, {}, {"focus"}, false},
    {"*:!made-up", "T1", mesh, "k", {}, {}, {"focus"}, true},
};
}    // namespace

TEST_P(SelectorElemMatchTest, MatchesByEveryTest)
{
    const MatchCase& c = GetParam();
    SCOPED_TRACE(c.selector);
    const auto elem = SelectorElem::parse(c.selector);
    ASSERT_TRUE(elem);
    EXPECT_EQ(elem->match(c.structure, attributes(c.structureAttributes), c.type, c.key, attributes(c.objectAttributes),
                          c.pseudoClasses),
              c.matches);
    // A restyle runs the structure's tests once and the object's for each object: together
    // they decide as match() does.
    if (c.type)
    {
        // canMatchIn() takes a definite content type, so the rows without one are checked through
        // match() alone.
        EXPECT_EQ(elem->canMatchIn(*c.type, c.structure, attributes(c.structureAttributes), c.pseudoClasses) &&
                      elem->matchObject(c.key, attributes(c.objectAttributes)),
                  c.matches);
    }
}
INSTANTIATE_TEST_SUITE_P(Objects, SelectorElemMatchTest, testing::ValuesIn(matchCases));

TEST(SelectorElemTest, AttributeTestsReadOnlyTheSetsOwnParameters)
{
    Properties structure;
    // The value sits one level down in "group". Neither the path "group/hidden" nor the bare name
    // "hidden" may reach it, since an attribute test looks only at the parameters directly in the
    // set.
    structure.subProperties("group", true)->setParam("hidden", std::string("true"));
    SelectorElem elem(std::nullopt, std::nullopt, std::nullopt, SelectorElem::AttributeTest("group/hidden", "true"));
    EXPECT_FALSE(elem.match("T1", structure, ContentType::Meshes, "k", Properties(), {}));
    EXPECT_FALSE(SelectorElem::parse("*[hidden=\"true\"]")->match("T1", structure, ContentType::Meshes, "k", Properties(), {}));
}
