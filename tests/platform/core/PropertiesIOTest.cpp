#include "platform/core/PropertiesIO.h"
#include "platform/core/ScopedLogCapture.h"

#include <gtest/gtest.h>

#include <cstdio>
#include <filesystem>
#include <fstream>

using namespace Revududu;

namespace
{
Properties sampleTree()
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

TEST(PropertiesIOTest, ForeignJsonIsReadAndBadInputGivesNothing)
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

    EXPECT_FALSE(PropertiesIO::loadFromString("{ not json"));
    EXPECT_FALSE(PropertiesIO::loadFromString("[1, 2]"));
    EXPECT_FALSE(PropertiesIO::loadFromJSON("/nonexistent/file.json"));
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

// A file nesting objects without end must not exhaust the reader's stack.
TEST(PropertiesIOTest, NestingIsReadUpToALimit)
{
    auto nested = [](int depth) {
        std::string text;
        for (int i = 0; i < depth; ++i)
            text += R"({"a":)";
        text += "1";
        return text + std::string(depth, '}');
    };
    std::optional<Properties> deepest = PropertiesIO::loadFromString(nested(513));
    ASSERT_TRUE(deepest);
    int leaf = 0;
    std::string path;
    for (int i = 0; i < 512; ++i)
        path += "a/";
    EXPECT_TRUE(deepest->param(path + "a", leaf));
    EXPECT_EQ(leaf, 1);

    EXPECT_FALSE(PropertiesIO::loadFromString(nested(514)));
    EXPECT_FALSE(PropertiesIO::loadFromString(nested(200000)));
}
