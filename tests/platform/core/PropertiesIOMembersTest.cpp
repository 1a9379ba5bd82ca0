// The members of JSON objects as the property reader takes them: of a name given more than once
// the last one, as JSON readers read it, and, for a reader of a layout of its own, every member it
// does not read kept as the JSON it is, written back by the writer and kept by container files.
#include "platform/core/ByteBuffer.h"
#include "platform/core/ByteReader.h"
#include "platform/core/ByteWriter.h"
#include "platform/core/JsonReader.h"
#include "platform/core/PropertiesBinary.h"
#include "platform/core/PropertiesIO.h"
#include "platform/core/PropertiesKeptJson.h"
#include "platform/core/ScopedLogCapture.h"

#include <gtest/gtest.h>

#include <set>
#include <string>
#include <utility>
#include <vector>

using namespace Revududu;
using PropertiesIO::KeptJson::Member;

namespace
{
struct GivenTwice
{
    const char* text;
    /// The same as JSON readers read it, each member given once.
    const char* read;
    std::vector<std::string> passedOver;
};

class PropertiesIOGivenTwiceTest : public testing::TestWithParam<GivenTwice>
{
};

/// Reads the members named in `read` (others than objects) and the groups named in `groups`,
/// the group `walked` by `inner`; keeps every other member.
struct Layout : PropertiesIO::MemberSchema
{
    std::set<std::string, std::less<>> read;
    std::set<std::string, std::less<>> groups;
    std::string walked;
    const Layout* inner = nullptr;

    Decision member(std::string_view name, bool object) const override
    {
        if (!object || name.starts_with('@'))
            return {read.contains(name) ? Reading::Read : Reading::Kept, nullptr};
        if (name == walked)
            return {Reading::Walked, inner};
        return {groups.contains(name) ? Reading::Read : Reading::Kept, nullptr};
    }
};

std::string binaryRoundTrip(const Properties& tree, Properties& back)
{
    ByteBuffer bytes;
    {
        ByteWriter out(bytes);
        PropertiesBinary::write(out, tree);
    }
    ByteReader in(bytes.data(), bytes.size());
    std::optional<Properties> read = PropertiesBinary::read(in);
    if (!read)
        return "refused";
    back = std::move(*read);
    return {};
}
}    // namespace

// Of a member given more than once in its object the last one is read, in the place of the first,
// as Python's json and JavaScript read it: a parameter, a group, "@attributes", "@meta",
// "@children" and "@name" alike. Each passed over is named, with its place.
TEST_P(PropertiesIOGivenTwiceTest, TheLastOneIsRead)
{
    PropertiesIO::ReadBudget budget;
    PropertiesIO::JsonReading reading;
    const auto read = PropertiesIO::readJSON(GetParam().text, budget, reading);
    ASSERT_TRUE(read) << read.error();
    const auto expected = PropertiesIO::readJSON(GetParam().read);
    ASSERT_TRUE(expected) << expected.error();
    EXPECT_TRUE(read.value() == expected.value()) << PropertiesIO::toJSONString(read.value(), -1).value_or("");
    EXPECT_EQ(reading.passedOver, GetParam().passedOver);
    EXPECT_EQ(reading.passedOverCount, GetParam().passedOver.size());

    ScopedLogCapture log;
    EXPECT_TRUE(PropertiesIO::loadFromString(GetParam().text));
    std::vector<std::string> warnings;
    for (const Log::Message& m : log.messages(Log::Warning))
        warnings.push_back(m.text);
    std::vector<std::string> expectedWarnings;
    for (const std::string& line : GetParam().passedOver)
        expectedWarnings.push_back("JSON text: " + line);
    EXPECT_EQ(warnings, expectedWarnings);
}

INSTANTIATE_TEST_SUITE_P(
    PropertiesIOTest, PropertiesIOGivenTwiceTest,
    testing::Values(
        GivenTwice{R"({"name": "first", "name": "second"})", R"({"name": "second"})",
                   {R"(member "name" is given 2 times; the last one is read)"}},
        GivenTwice{R"({"b": 1, "a": 2, "b": [3], "b": [4]})", R"({"b": [4], "a": 2})",
                   {R"(member "b" is given 3 times; the last one is read)"}},
        GivenTwice{R"({"g": {"x": 1}, "g": {"y": 2}})", R"({"g": {"y": 2}})",
                   {R"(member "g" is given 2 times; the last one is read)"}},
        GivenTwice{R"({"g": {"x": 1}, "g": "text", "h": "text", "h": [{"x": 1}]})", R"({"g": "text", "h": [{"x": 1}]})",
                   {R"(member "g" is given 2 times; the last one is read)",
                    R"(member "h" is given 2 times; the last one is read)"}},
        GivenTwice{R"({"c": {"k": 1, "k": [2]}})", R"({"c": {"k": [2]}})",
                   {R"(member "k" (in /c) is given 2 times; the last one is read)"}},
        GivenTwice{R"({"@attributes": {"a": "1"}, "@attributes": {"b": "2", "b": "3"}})",
                   R"({"@attributes": {"b": "3"}})",
                   {R"(member "@attributes" is given 2 times; the last one is read)",
                    R"(member "b" of "@attributes" is given 2 times; the last one is read)"}},
        GivenTwice{R"({"x": 1, "@meta": {"x": {"default": "0"}}, "@meta": {"x": {"type": 4, "type": 2}}})",
                   R"({"x": 1, "@meta": {"x": {"type": 2}}})",
                   {R"(member "@meta" is given 2 times; the last one is read)",
                    R"(member "type" of the "@meta" of "x" is given 2 times; the last one is read)"}},
        GivenTwice{R"({"@children": [{"@name": "a", "@name": "b"}], "@children": [{"@name": "c", "k": 1, "k": 2}]})",
                   R"({"@children": [{"@name": "c", "k": 2}]})",
                   {R"(member "@children" is given 2 times; the last one is read)",
                    R"(member "k" (in /c) is given 2 times; the last one is read)"}},
        // Two members of two names that name one parameter: the last one given is read too.
        GivenTwice{R"({"@a": 1, "@@a": 2})", R"({"@@a": 2})",
                   {R"(members "@a" and "@@a" both name the parameter "@a"; the last one given is read)"}}));

// A text that gives many names twice is named for the first few and counted for the rest.
TEST(PropertiesIOTest, ManyMembersGivenTwiceAreCounted)
{
    std::string text = "{";
    for (int i = 0; i < 7; ++i)
        text += "\"m" + std::to_string(i) + "\": 1, \"m" + std::to_string(i) + "\": 2, ";
    text += "\"last\": 0}";
    PropertiesIO::ReadBudget budget;
    PropertiesIO::JsonReading reading;
    ASSERT_TRUE(PropertiesIO::readJSON(text, budget, reading));
    const std::vector<std::string> lines = PropertiesIO::passedOverWarnings(reading, "f.json");
    ASSERT_EQ(lines.size(), 6u);
    EXPECT_EQ(lines.front(), "f.json: member \"m0\" is given 2 times; the last one is read");
    EXPECT_EQ(lines.back(), "f.json: 2 more members given more than once; the last one of each is read");
}

// What a reader of a layout of its own does not read is kept as the JSON it is, whatever it
// holds, and costs what its text takes: the writer writes it back after the level's own members,
// a group of "@children" where it stood, and a container file keeps it as it is.
TEST(PropertiesIOTest, MembersALayoutDoesNotReadAreKeptAsTheJsonTheyAre)
{
    Layout inner;
    inner.read = {"@name", "x"};
    Layout root;
    root.read = {"version", "@children"};
    root.walked = "inner";
    root.inner = &inner;
    const std::string text =
        R"({"version": "1", "dup": 1, "n": 3, "f": 1.50, "t": true, "z": null, "s": "\u00e9\u0001",)"
        R"( "l": [1, [2, null], {"a": {}}], "o": {"k": [], "k": 1}, "a/b": 1, "@foo": 2, "": 3,)"
        R"( "big": 18446744073709551616, "dup": 2,)"
        R"( "inner": {"x": "1", "y": [true]}, "@children": [{"k": 1, "@name": "kept"}, {"@name": "inner", "w": 2}]})";
    PropertiesIO::ReadBudget budget;
    PropertiesIO::JsonReading reading;
    reading.schema = &root;
    const auto read = PropertiesIO::readJSON(text, budget, reading);
    ASSERT_TRUE(read) << read.error();
    const Properties& tree = read.value();
    EXPECT_EQ(tree.paramNames(), (std::vector<std::string>{"@kept members", "version"}));
    EXPECT_EQ(PropertiesIO::KeptJson::members(tree, PropertiesIO::KeptJson::membersName),
              (std::vector<Member>{{"dup", "2"},
                                   {"n", "3"},
                                   {"f", "1.50"},
                                   {"t", "true"},
                                   {"z", "null"},
                                   {"s", "\"\xC3\xA9\\u0001\""},
                                   {"l", R"([1,[2,null],{"a":{}}])"},
                                   {"o", R"({"k":[],"k":1})"},
                                   {"a/b", "1"},
                                   {"@foo", "2"},
                                   {"", "3"},
                                   {"big", "18446744073709551616"}}));
    EXPECT_EQ(reading.passedOver, std::vector<std::string>{"member \"dup\" is given 2 times; the last one is read"});
    const std::string written =
        R"({"version":"1","@children":[{"@name":"inner","x":"1","y":[true]},{"k":1,"@name":"kept"},)"
        R"({"@name":"inner","w":2}],"dup":2,"n":3,"f":1.50,"t":true,"z":null,"s":"é\u0001","l":[1,[2,null],)"
        R"({"a":{}}],"o":{"k":[],"k":1},"a/b":1,"@foo":2,"":3,"big":18446744073709551616})";
    EXPECT_EQ(PropertiesIO::toJSONString(tree, -1).value_or(""), written);
    EXPECT_GE(budget.taken(), 2 * written.size()) << "the texts kept count as they grow";

    // Read again, and from a container file, it is the same.
    PropertiesIO::JsonReading again;
    again.schema = &root;
    PropertiesIO::ReadBudget budgetAgain;
    const auto reread = PropertiesIO::readJSON(written, budgetAgain, again);
    ASSERT_TRUE(reread) << reread.error();
    EXPECT_TRUE(reread.value() == tree);
    Properties contained;
    ASSERT_EQ(binaryRoundTrip(tree, contained), "");
    EXPECT_EQ(PropertiesIO::toJSONString(contained, -1).value_or(""), written);
}

// Kept JSON that a container file may hold but the writer cannot write back as JSON that reads
// the same (a name the writer writes itself, or given twice; a text that is no JSON, or nests
// deeper than a reader reads; an item of "@children" that is no object) refuses the write, and
// is what dropUnwritable() takes out and names.
TEST(PropertiesIOTest, KeptJsonTheWriterCannotWriteBackIsTakenOutAndNamed)
{
    namespace KeptJson = PropertiesIO::KeptJson;
    Properties tree;
    tree.setParam("name", std::string("x"));
    const auto nesting = std::size_t(JsonReader::maximumNesting);
    const std::string deep = std::string(nesting, '[') + std::string(nesting, ']');
    KeptJson::setMembers(tree, KeptJson::membersName,
                         {{"name", "1"}, {"ok", "2"}, {"ok", "3"}, {"bad", "{"}, {"deep", deep}, {"\xFF", "4"}});
    *tree.addSubProperties("item") = KeptJson::keptItem("item", "5");
    Properties* group = tree.addSubProperties("group");
    KeptJson::setMembers(*group, KeptJson::metaName, {{"p", "{}"}});
    EXPECT_FALSE(PropertiesIO::toJSONString(tree, -1));

    std::vector<std::string> dropped;
    KeptJson::dropUnwritable(tree, [&](const std::string& path, const std::string& part, const std::string& why) {
        dropped.push_back(path + "|" + part + "|" + why);
    });
    EXPECT_EQ(dropped, (std::vector<std::string>{
                           "|member \"name\"|the format writes a member of that name there itself",
                           "|member \"ok\"|a member kept before it has that name",
                           "|member \"bad\"|its JSON cannot be written back: parse error at line 1, column 2: syntax "
                           "error while parsing object key - unexpected end of input; expected string literal",
                           "|member \"deep\"|its JSON cannot be written back: arrays and objects nest deeper than " +
                               std::to_string(JsonReader::maximumNesting - 1) + " levels",
                           "|member \"\xFF\"|its name is not UTF-8",
                           "|group \"item\"|it is no object, as an item of \"@children\" is"}));
    EXPECT_EQ(PropertiesIO::toJSONString(tree, -1).value_or(""),
              R"({"name":"x","@children":[{"@name":"group","@meta":{"p":{}}}],"ok":2})");
}
