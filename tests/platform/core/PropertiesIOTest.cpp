#include "platform/core/PropertiesBinary.h"
#include "platform/core/PropertiesIO.h"
#include "platform/core/ScopedLogCapture.h"
#include "tests/support/AddressSpaceLimit.h"
#include "tests/support/AllocationCount.h"
#include "tests/support/NamesInOrder.h"

#include <fmt/format.h>
#include <gtest/gtest.h>

#include <cstdio>
#include <filesystem>
#include <fstream>
#include <functional>
#include <new>
#include <sstream>
#include <string>
#include <string_view>
#include <sys/wait.h>
#include <unistd.h>

using namespace Revududu;

namespace
{
/// Parameters of every kind, with defaults, types and attributes, and tree attributes.
Properties parametersOfEveryKind()
{
    Properties p;
    p.setParam("version", std::string("1.0"));
    p.setParam("alpha", 0.25, 1.0);
    p.setParamType("alpha", PropertiesDetail::Number);
    p.setParamAttributes("alpha", {{"min", "0.000000"}, {"label", "Alpha"}});
    p.setParam("names", std::vector<std::string>{"x", "y z"});
    p.setParam("empty", std::vector<std::string>{});
    p.setParam("nothing", std::optional<int>{});
    // Named like the members that carry names, attributes and sub-trees.
    p.setParam("@children", 3, 4);
    p.setParamAttributes("@children", {{"label", "Children"}});
    p.setParam("@name", std::string("not the tree's name"));
    p.setAttributes({{"style", "compact"}});
    return p;
}

Properties sampleTree()
{
    Properties p = parametersOfEveryKind();
    p.addSubProperties("a")->setParam("i", 1);
    p.addSubProperties("b")->addSubProperties("deep")->setParam("flag", true);
    p.addSubProperties("a")->setParam("i", 2);
    return p;
}
}    // namespace

TEST(PropertiesIOTest, JsonRoundTripKeepsEverything)
{
    const Properties original = sampleTree();
    const std::optional<std::string> text = PropertiesIO::toJSONString(original);
    ASSERT_TRUE(text);
    std::optional<Properties> back = PropertiesIO::loadFromString(*text);
    ASSERT_TRUE(back);
    EXPECT_TRUE(*back == original) << *PropertiesIO::toJSONString(*back);

    std::vector<Properties*> subs = back->subPropertiesList();
    ASSERT_EQ(subs.size(), 3u);
    EXPECT_EQ(subs[0]->name(), "a");
    EXPECT_EQ(subs[1]->name(), "b");
    EXPECT_EQ(subs[2]->name(), "a");
    std::string version;
    EXPECT_TRUE(back->param("version", version));
    EXPECT_EQ(version, "1.0");
    EXPECT_EQ(back->name(), "");
    std::string name;
    EXPECT_TRUE(back->param("@name", name));
    EXPECT_EQ(name, "not the tree's name");
}

TEST(PropertiesIOTest, FileRoundTripAndPlainMembers)
{
    const auto path = (std::filesystem::temp_directory_path() / "rivized-properties-io-test.json").string();
    ASSERT_TRUE(PropertiesIO::saveToJSON(sampleTree(), path, 2, ""));
    std::ifstream in(path);
    std::string text((std::istreambuf_iterator<char>(in)), {});
    EXPECT_NE(text.find("\"version\": \"1.0\""), std::string::npos) << "other tools read parameters as plain members";
    std::optional<Properties> back = PropertiesIO::loadFromJSON(path);
    std::remove(path.c_str());
    ASSERT_TRUE(back);
    EXPECT_TRUE(*back == sampleTree());
}

TEST(PropertiesIOTest, ForeignJsonIsReadAndAMissingFileGivesNothing)
{
    auto tree = PropertiesIO::loadFromString(
        R"({"n": 3, "on": true, "list": [1, 2], "child": {"x": "y"}, "items": [{"k": 1}, {"k": 2}]})");
    ASSERT_TRUE(tree);
    int n = 0;
    EXPECT_TRUE(tree->param("n", n));
    EXPECT_EQ(n, 3);
    bool on = false;
    EXPECT_TRUE(tree->param("on", on));
    EXPECT_TRUE(on);
    std::vector<int> list;
    EXPECT_TRUE(tree->param("list", list));
    EXPECT_EQ(list, (std::vector<int>{1, 2}));
    EXPECT_TRUE(tree->hasParam("child/x"));
    EXPECT_EQ(tree->subPropertiesAll("items").size(), 2u);

    ScopedLogCapture capture;
    EXPECT_FALSE(PropertiesIO::loadFromJSON("/nonexistent/file.json"));
    ASSERT_EQ(capture.messages(Log::Error).size(), 1u);
    EXPECT_EQ(capture.messages(Log::Error)[0].text, "Cannot read /nonexistent/file.json: it cannot be opened");
    EXPECT_FALSE(PropertiesIO::saveToJSON(sampleTree(), "/nonexistent/dir/file.json"));
}

TEST(PropertiesIOTest, TextThatIsNotUtf8IsRefusedAndTheFileKept)
{
    const auto path = (std::filesystem::temp_directory_path() / "rivized-properties-io-utf8-test.json").string();
    ASSERT_TRUE(PropertiesIO::saveToJSON(sampleTree(), path));
    Properties latin1 = sampleTree();
    latin1.setParam("path", std::string("/data/f\xFCr"));

    EXPECT_FALSE(PropertiesIO::toJSONString(latin1));
    ScopedLogCapture capture;
    EXPECT_FALSE(PropertiesIO::saveToJSON(latin1, path));
    std::optional<Properties> kept = PropertiesIO::loadFromJSON(path);
    std::remove(path.c_str());
    ASSERT_EQ(capture.messages(Log::Error).size(), 1u);
    EXPECT_EQ(capture.messages(Log::Error)[0].text, "Cannot write " + path + ": a name or text is not valid UTF-8");
    ASSERT_TRUE(kept);
    EXPECT_TRUE(*kept == sampleTree()) << "the file written before is untouched";
}

/// Text of `depth` objects each holding the next as member "a", the innermost holding "a": 1.
std::string nestedObjects(int depth)
{
    std::string text;
    for (int i = 0; i < depth; ++i)
        text += R"({"a":)";
    text += "1";
    return text + std::string(depth, '}');
}

// Sub-trees nest as deep as in container files, and no deeper: a crafted file must not exhaust
// the stack of the reader, the writer or the tree's destructor.
TEST(PropertiesIOTest, NestingIsReadUpToTheLimitOfContainerFiles)
{
    std::optional<Properties> deepest = PropertiesIO::loadFromString(nestedObjects(PropertiesBinary::maxDepth + 1));
    ASSERT_TRUE(deepest);
    int leaf = 0;
    std::string path;
    for (int i = 0; i < PropertiesBinary::maxDepth; ++i)
        path += "a/";
    EXPECT_TRUE(deepest->param(path + "a", leaf));
    EXPECT_EQ(leaf, 1);

    const std::string tooDeep = "sub-trees nest deeper than 256 levels (in /" + path + "a)";
    EXPECT_EQ(PropertiesIO::readJSON(nestedObjects(PropertiesBinary::maxDepth + 2)).error(), tooDeep);
    EXPECT_EQ(PropertiesIO::readJSON(nestedObjects(200000)).error(), "arrays and objects nest deeper than 516 levels");
    EXPECT_EQ(PropertiesIO::readJSON(std::string(1000000, '[')).error(), "arrays and objects nest deeper than 516 levels");
}

// Whatever is read is written back as JSON that reads back the same, down to the deepest
// sub-tree with everything a parameter carries.
TEST(PropertiesIOTest, TheDeepestTreeReadIsWrittenBackReadably)
{
    Properties tree = sampleTree();
    Properties* deepest = &tree;
    for (int i = 0; i < PropertiesBinary::maxDepth; ++i)
        deepest = deepest->addSubProperties("level");
    deepest->copyFrom(parametersOfEveryKind());
    deepest->setAttributes(parametersOfEveryKind().attributes());
    const std::optional<std::string> text = PropertiesIO::toJSONString(tree);
    ASSERT_TRUE(text);
    const auto back = PropertiesIO::readJSON(*text);
    ASSERT_TRUE(back) << back.error();
    EXPECT_TRUE(back.value() == tree);

    // One level more would not read back: it is not written either, and the file is kept.
    deepest->addSubProperties("beyond");
    EXPECT_FALSE(PropertiesIO::toJSONString(tree));
    const auto path = (std::filesystem::temp_directory_path() / "rivized-properties-io-deep-test.json").string();
    ScopedLogCapture capture;
    EXPECT_FALSE(PropertiesIO::saveToJSON(tree, path));
    EXPECT_FALSE(std::filesystem::exists(path));
    ASSERT_EQ(capture.messages(Log::Error).size(), 1u);
    EXPECT_EQ(capture.messages(Log::Error)[0].text, "Cannot write " + path + ": sub-trees nest deeper than 256 levels");
}

// A tree kept as it was read is written back as it came, with the groups added to it later from
// trees that list by name: those too list their parameters in the order they were set.
TEST(PropertiesIOTest, ATreeKeptAsReadIsWrittenBackAsItCameWithTheGroupsAddedToIt)
{
    Properties kept = PropertiesIO::readJSON(R"({"zeta":"1","alpha":"2"})").value();
    kept.listParametersInOrderSet();
    const Properties group = PropertiesIO::readJSON(R"({"omega":"3","beta":"4"})").value();
    EXPECT_EQ(PropertiesIO::toJSONString(group, -1).value_or(""), R"({"beta":"4","omega":"3"})");
    kept.addSubProperties("group", group);
    EXPECT_EQ(PropertiesIO::toJSONString(kept, -1).value_or(""),
              R"({"zeta":"1","alpha":"2","@children":[{"@name":"group","omega":"3","beta":"4"}]})");
}

// Parameter names obey the rule of container files: a "/" in a member's name would address one
// more level of sub-trees for each "/", beyond every limit (a million of them crashed the host).
TEST(PropertiesIOTest, AParameterNameWithASlashIsRefused)
{
    const std::string slashes(1000000, '/');
    EXPECT_EQ(PropertiesIO::readJSON(R"({"version": "1.0", ")" + slashes + R"(": 1})").error(),
              "the parameter name \"" + slashes.substr(0, 60) + "...\" holds a \"/\"");
    EXPECT_EQ(PropertiesIO::readJSON(R"({"child": {"a/b": 1}})").error(),
              "the parameter name \"a/b\" holds a \"/\" (in /child)");
    EXPECT_EQ(PropertiesIO::readJSON(R"({"@@a/b": 1})").error(), "the parameter name \"@a/b\" holds a \"/\"");

    // A sub-tree's name addresses nothing and may hold one, as in container files.
    const auto tree = PropertiesIO::readJSON(R"({"a/b": {"x": 1}, "@children": [{"@name": "c/d"}]})");
    ASSERT_TRUE(tree) << tree.error();
    EXPECT_TRUE(tree.value().subProperties("a/b") && tree.value().subProperties("c/d"));
}

struct RefusedJson
{
    std::string text;
    std::string reason;
};

class PropertiesIORefusalTest : public testing::TestWithParam<RefusedJson>
{
};

// Each refusal is one line naming the member and, below the root, the sub-tree that holds it;
// the loaders log it and give nothing.
TEST_P(PropertiesIORefusalTest, GivesOneLineNamingThePlace)
{
    const auto read = PropertiesIO::readJSON(GetParam().text);
    ASSERT_FALSE(read);
    EXPECT_EQ(read.error(), GetParam().reason);

    ScopedLogCapture capture;
    EXPECT_FALSE(PropertiesIO::loadFromString(GetParam().text));
    ASSERT_EQ(capture.messages(Log::Error).size(), 1u);
    EXPECT_EQ(capture.messages(Log::Error)[0].text, "Cannot read JSON text: " + GetParam().reason);
}

INSTANTIATE_TEST_SUITE_P(
    PropertiesIOTest, PropertiesIORefusalTest,
    testing::Values(
        // A child whose name is an object aborted the host while loaders were asked about it.
        RefusedJson{R"({"@children":[{"@name":{}}]})", R"("@name" is no text (in /@children/0))"},
        RefusedJson{R"({"items": [{"k": 1}, {"k": 2, "@name": [1]}]})", R"("@name" is no text (in /items/1))"},
        RefusedJson{R"({"a~/": {"b": {"@name": null}}})", R"("@name" is no text (in /a~0~1/b))"},
        // A line break in a member's name broke the message over two lines (a fuzzing finding).
        RefusedJson{"{\"@$childr\\n\":[{\"@name\":{}}]}", R"("@name" is no text (in /@$childr\x0A/0))"},
        RefusedJson{"{\"a\\u007f\\t\": [1, {}]}", R"("a\x7F\x09" holds an item that is no text, number or flag)"},
        RefusedJson{R"({"@attributes": ["style"]})", R"("@attributes" is no object of texts, numbers and flags)"},
        RefusedJson{R"({"@attributes": {"style": {}}})", R"("@attributes" is no object of texts, numbers and flags)"},
        RefusedJson{R"({"@children": {"@name": "a"}})", R"("@children" is no array of objects)"},
        RefusedJson{R"({"@children": [{}, 2]})", R"("@children" is no array of objects)"},
        RefusedJson{R"({"items": [{"k": 1}, 2]})", R"("items" mixes objects with other items)"},
        RefusedJson{R"({"list": [1, [2]]})", R"("list" holds an item that is no text, number or flag)"},
        RefusedJson{R"({"list": ["a", null]})", R"("list" holds an item that is no text, number or flag)"},
        RefusedJson{R"({"a": 1, "@meta": ["a"]})", R"("@meta" is no object)"},
        RefusedJson{R"({"a": 1, "@meta": {"b": {}}})", R"("@meta" names "b", which is no parameter of its tree)"},
        RefusedJson{R"({"c": {"x": 1}, "@meta": {"c/x": {}}})", R"("@meta" names "c/x", which is no parameter of its tree)"},
        RefusedJson{R"({"a": 1, "@meta": {"a": 4}})", R"("@meta" of "a" is no object)"},
        RefusedJson{R"({"a": 1, "@meta": {"a": {"type": -1}}})", R"(the "type" of "a" is no whole number from 0 to 4294967295)"},
        RefusedJson{R"({"a": 1, "@meta": {"a": {"type": 4294967296}}})", R"(the "type" of "a" is no whole number from 0 to 4294967295)"},
        RefusedJson{R"({"a": 1, "@meta": {"a": {"type": "4"}}})", R"(the "type" of "a" is no whole number from 0 to 4294967295)"},
        // Only kept JSON has that code, which the writer writes as JSON.
        RefusedJson{R"({"a": "1, \"b\": 2", "@meta": {"a": {"type": 1246973774}}})",
                    R"(the "type" of "a" is 1246973774, the code of JSON kept as it was read, )"
                    R"(which no file gives)"},
        RefusedJson{R"({"a": 1, "@meta": {"a": {"default": {"x": 1}}}})", R"(the "default" of "a" is no text, number, flag or list of them)"},
        RefusedJson{R"({"a": 1, "@meta": {"a": {"attributes": {"min": [0]}}}})", R"(the "attributes" of "a" is no object of texts, numbers and flags)"},
        RefusedJson{R"([1, 2])", "it holds no JSON object"},
        RefusedJson{"", "parse error at line 1, column 1: syntax error while parsing value - unexpected end of "
                        "input; expected '[', '{', or a literal"},
        RefusedJson{R"({"a": 1e400})", "number overflow parsing '1e400'"},
        // The bytes in question are shown, not repeated: a message is one line of ASCII.
        RefusedJson{"{\"a\": \"f\xFCr\"}", R"(parse error at line 1, column 9: syntax error while parsing value - )"
                                          R"(invalid string: ill-formed UTF-8 byte; last read: '"f\xFC')"},
        RefusedJson{"{\"a\": 1" + std::string(100000, '0') + "}", "number overflow parsing '..." + std::string(40, '0') + "'"},
        // An "@@" member is a parameter whatever follows: an object as its value is refused as
        // any parameter's is, never read on as its text (its members would land in no tree).
        RefusedJson{R"({"@@note": {"by": "scanner"}})", R"("@note" is no text, number, flag or list of them)"},
        RefusedJson{R"({"c": {"@@a": {}}})", R"("@a" is no text, number, flag or list of them (in /c))"}));

namespace
{
/// A JSON object of one member, `name`, the array of `count` values, each written as given.
std::string arrayOf(std::size_t count, std::string_view value, std::string_view name = "values")
{
    std::string text = "{\"" + std::string(name) + "\": [";
    text.reserve(text.size() + count * (value.size() + 1) + 2);
    for (std::size_t i = 0; i < count; ++i)
        (text += i ? "," : "") += value;
    return text += "]}";
}

/// Why a text of that many bytes, read alone, is refused for the memory its tree would take.
std::string beyondMemory(std::size_t bytes)
{
    return "its tree would take more than " + std::to_string(24 * bytes + (32 << 20)) +
           " bytes of memory (24 for each of its " + std::to_string(bytes) + " bytes, and 32 MiB)";
}
}    // namespace

// The members of an object cost O(n log n) to read, and to write back, whatever their order:
// 20,000 members in descending name order once took seconds, each looked up among those before
// it and then inserted before all of them.
TEST(PropertiesIOTest, AnObjectsMembersCostTheSameInAnyOrder)
{
    constexpr int count = 20000;
    const std::vector<Testing::NamesInOrder> orders = Testing::namesInThreeOrders(count);
    const std::vector<std::string>& ascending = orders.front().names;
    std::string written;
    for (const auto& [order, names] : orders)
    {
        SCOPED_TRACE(order);
        std::string text = "{";
        for (const std::string& name : names)
            text += (text.size() > 1 ? ",\"" : "\"") + name + "\":\"" + name + "\"";
        text += "}";
        const std::uint64_t before = Properties::parametersVisited();
        const auto read = PropertiesIO::readJSON(text);
        ASSERT_TRUE(read) << read.error();
        const std::optional<std::string> back = PropertiesIO::toJSONString(read.value(), -1);
        // About log2(count) names compared for each lookup: one for each member read, and four
        // (value, default, type, attributes) for each written.
        EXPECT_LE(Properties::parametersVisited() - before, std::uint64_t(5 * count * 20));
        ASSERT_TRUE(back);
        EXPECT_EQ(read.value().paramNames(), ascending);
        if (written.empty())
            written = *back;
        EXPECT_EQ(*back, written) << "written in name order";
    }
}

// The tree is built as the text is parsed, with no parsed value beside it, and is refused once
// it would take more than 24 times the text's size in memory (and 32 MiB): a list of empty
// sub-trees packed close, each a few bytes of text, is. A list of millions of zeros, whose parsed
// value once took 16 bytes a zero and was refused, takes a few bytes a zero and is read, as is a
// text of long values, which takes about its size.
TEST(PropertiesIOTest, ATextIsRefusedBeforeItsTreeOutgrowsItsSize)
{
    // The refusal names the sub-tree by its name, as a user would look for it.
    const std::string subTrees =
        R"({"@children": [{"@name": "Attributes", )" + arrayOf(std::size_t(1) << 20, "{}", "@children").substr(1) + "]}";
    const std::string treeRefusal = PropertiesIO::readJSON(subTrees).error();
    EXPECT_TRUE(treeRefusal.starts_with(beyondMemory(subTrees.size()) + " (in /Attributes/@children/")) << treeRefusal;

    const std::string zeros = arrayOf(std::size_t(3) << 20, "0");
    const std::string longTexts = arrayOf(std::size_t(20) << 10, '"' + std::string(1000, 'x') + '"');
    for (const std::string* text : {&zeros, &longTexts})
    {
        const auto read = PropertiesIO::readJSON(*text);
        ASSERT_TRUE(read) << read.error();
        const Properties::Value* values = read.value().paramValue("values");
        ASSERT_NE(values, nullptr);
        EXPECT_EQ(values->items.size(), text == &zeros ? std::size_t(3) << 20 : std::size_t(20) << 10);
        EXPECT_EQ(values->items[values->items.size() - 1], text == &zeros ? "0" : std::string(1000, 'x'));
    }
}

// Memory running out while a text is read throws std::bad_alloc, which a caller turns into its
// refusal (the host's "not enough memory"), and never ends the process: what was built of the
// tree is released without allocating. A text refused for the memory its tree would take is
// refused so within an address space of its bound. Each in a child process under an
// address-space limit above what it holds.
TEST(PropertiesIOTest, MemoryRunningOutWhileReadingThrowsAndARefusedTextStaysWithinItsBound)
{
#if defined(__SANITIZE_ADDRESS__)
    GTEST_SKIP() << "AddressSanitizer reserves its shadow memory beyond any address-space limit";
#endif
    enum Outcome
    {
        Read,
        Refused,
        OutOfMemory
    };
    struct Case
    {
        std::string name;
        std::string text;
        std::uint64_t limit;
        Outcome outcome;
    };
    const Case cases[] = {
        // A tree that would take ten times its bound is refused at its bound, 104 MiB.
        {"a million packed empty sub-trees", arrayOf(std::size_t(1) << 20, "{}", "@children"), std::uint64_t(160) << 20,
         Refused},
        // 48 MB of long texts, within the bound, in 32 MiB.
        {"long texts", arrayOf(std::size_t(48) << 10, '"' + std::string(1000, 'x') + '"'), std::uint64_t(32) << 20,
         OutOfMemory},
    };
    for (const Case& c : cases)
    {
        SCOPED_TRACE(c.name);
        const pid_t child = fork();
        ASSERT_GE(child, 0);
        if (child == 0)
        {
            Testing::limitAddressSpaceBeyondMappings(c.limit);
            try
            {
                _exit(PropertiesIO::readJSON(c.text) ? Read : Refused);
            }
            catch (const std::bad_alloc&)
            {
                _exit(OutOfMemory);
            }
        }
        int status = 0;
        ASSERT_EQ(waitpid(child, &status, 0), child);
        ASSERT_TRUE(WIFEXITED(status)) << "ended by signal " << WTERMSIG(status);
        EXPECT_EQ(WEXITSTATUS(status), c.outcome);
    }
}

/// A text of `count` members of distinct names of four bytes, each an empty object.
std::string distinctKeysOfEmptyObjects(std::size_t count)
{
    const std::string_view alphabet = "abcdefghijklmnopqrstuvwxyzABCDEFGHIJKLMNOPQRSTUVWXYZ0123456789";
    std::string text = "{";
    for (std::size_t i = 0; i < count; ++i)
    {
        std::string key(4, ' ');
        for (std::size_t k = 0, rest = i; k < 4; ++k, rest /= alphabet.size())
            key[k] = alphabet[rest % alphabet.size()];
        text += (i ? ",\"" : "\"") + key + "\":{}";
    }
    return text + "}";
}

/// `count` members or items made by `item` from their number, separated by commas.
std::string joined(std::size_t count, const std::function<std::string(std::size_t)>& item)
{
    std::string text;
    for (std::size_t i = 0; i < count; ++i)
        text += (i ? "," : "") + item(i);
    return text;
}

std::string objectOf(std::size_t count, const std::function<std::string(std::size_t)>& member)
{
    return "{" + joined(count, member) + "}";
}

/// Keeps every member as the JSON it is, and each item of "@children" on its own.
class KeepingEveryMember : public PropertiesIO::MemberSchema
{
public:
    Decision member(std::string_view name, bool) const override
    {
        return {name == "@children" ? Reading::Read : Reading::Kept, nullptr};
    }
};

// What the trees of a read take, allocation by allocation, stays within the budget they are read
// against, which counts each part before it is built (and what the outline of the text holds a
// while before them): a text whose trees would take more is refused as they reach it. The shapes
// that once took twice their budget, scaled down against an allowance of 1 MiB: distinct names of
// four bytes of empty objects (the index of the sub-trees by name went uncounted) and a "@meta"
// naming parameters its tree lacks (its entries, held until their tree is read, went uncounted);
// beside them, texts of each other part read whole, and of members and items of "@children" kept
// as JSON, whose texts grow as they are read (the list of a level's members kept, which grows
// too, was counted twice its entries, not thrice). Each in a child process under an
// address-space limit of its bound and 32 MiB beside.
TEST(PropertiesIOTest, TheTreesOfAReadTakeNoMoreThanTheBudgetCounts)
{
    const KeepingEveryMember keeping;
    constexpr std::size_t allowance = std::size_t(1) << 20;
    // What the reader takes beside the trees: the parser's state and its open values.
    constexpr std::size_t parsing = std::size_t(64) << 10;
    struct Case
    {
        const char* name;
        std::string text;
        bool read;
        const PropertiesIO::MemberSchema* schema = nullptr;
    };
    const Case cases[] = {
        {"4,000 distinct keys of empty objects", distinctKeysOfEmptyObjects(4000), true},
        {"40,000 distinct keys of empty objects", distinctKeysOfEmptyObjects(40000), false},
        {"\"@meta\" naming 50,000 parameters its tree lacks",
         "{\"a\": \"1\", \"@meta\": " + objectOf(50000, [](std::size_t i) { return fmt::format("\"m{}\":{{}}", i); }) +
             "}",
         false},
        // The last one is read; the outline of the text holds each of the others until it is read.
        {"\"@meta\" naming one parameter 50,000 times",
         "{\"a\": \"1\", \"@meta\": " + objectOf(50000, [](std::size_t) { return "\"a\":{}"; }) + "}", true},
        {"20,000 parameters in order",
         objectOf(20000, [](std::size_t i) { return fmt::format("\"p{:06}\": \"value\"", i); }), true},
        {"20,000 parameters out of order",
         objectOf(20000, [](std::size_t i) { return fmt::format("\"p{:06}\": \"value\"", i * 7919 % 20000); }), true},
        {"10,000 parameters with a default, a type and an attribute",
         objectOf(10000, [](std::size_t i) { return fmt::format("\"p{}\": \"v\"", i); }).insert(1, "\"@meta\": " +
             objectOf(10000, [](std::size_t i) {
                 return fmt::format(R"("p{}": {{"default": "w", "type": 4, "attributes": {{"min": "0"}}}})", i);
             }) + ", "),
         true},
        {"20,000 sub-trees of one name", "{\"@children\": [" + joined(20000, [](std::size_t i) {
             return fmt::format(R"({{"@name": "structure", "identifier": "S{:06}"}})", i);
         }) + "]}", true},
        {"10,000 lists of ten items", objectOf(10000, [](std::size_t i) {
             return fmt::format(R"("l{}": ["a", "bc", "d", "ef", "g", "hi", "j", "kl", "m", {}])", i, i);
         }), true},
        {"20,000 attributes",
         "{\"@attributes\": " + objectOf(20000, [](std::size_t i) { return fmt::format("\"a{}\": \"v{}\"", i, i); }) + "}",
         true},
        {"5,000 long texts",
         objectOf(5000, [](std::size_t i) { return fmt::format("\"t{}\": \"{}\"", i, std::string(100 + i % 50, 'x')); }),
         true},
        // Just past a power of two, where their list has just grown.
        {"65,537 members kept as JSON",
         objectOf(65537, [](std::size_t i) { return fmt::format("\"k{:06}\": 0", i); }), true, &keeping},
        {"a member kept of 100,000 items",
         "{\"items\": [" + joined(100000, [](std::size_t i) { return std::to_string(i); }) + "]}", true, &keeping},
        {"20,000 items of \"@children\" kept", "{\"@children\": [" + joined(20000, [](std::size_t i) {
             return fmt::format(R"({{"@name": "n{:06}", "v": [{}, true]}})", i, i);
         }) + "]}", true, &keeping},
        {"40,000 empty items of \"@children\" kept",
         "{\"@children\": [" + joined(40000, [](std::size_t) { return "{}"; }) + "]}", false, &keeping},
    };
    for (const Case& c : cases)
    {
        SCOPED_TRACE(c.name);
        const auto measured = [&c] {
            PropertiesIO::ReadBudget budget(allowance);
            Testing::AllocationCount::startPeak();
            const std::size_t before = Testing::AllocationCount::held();
            PropertiesIO::JsonReading reading;
            reading.schema = c.schema;
            const bool read = PropertiesIO::readJSON(c.text, budget, reading).hasValue();
            return fmt::format("{} {} {}", read ? 1 : 0, Testing::AllocationCount::peak() - before, budget.mostHeld());
        };
        const std::size_t bound = PropertiesIO::ReadBudget::bytesPerTextByte * c.text.size() + allowance;
#if defined(__SANITIZE_ADDRESS__)
        std::istringstream answer(measured());
#else
        std::istringstream answer(Testing::answerUnderAddressSpaceLimit(bound + (std::size_t(32) << 20), measured));
#endif
        int read = -1;
        std::size_t peak = 0;
        std::size_t counted = 0;
        ASSERT_TRUE(answer >> read >> peak >> counted) << "the read ran out of memory";
        EXPECT_EQ(read, c.read ? 1 : 0) << peak << " bytes at most, " << counted << " counted, bound " << bound;
        EXPECT_LE(peak, bound);
        EXPECT_LE(peak, counted + parsing);
    }
}
