/*
 * Checks that a property tree written to bytes by PropertiesBinary reads back equal, and that
 * damaged bytes are refused. One helper builds a tree of mixed content and another encodes it; the
 * tests then decode the whole buffer, shortened copies of it, hand-made headers and a tree nested
 * too deep.
 */
#include "platform/core/PropertiesBinary.h"

#include <Eigen/Core>
#include <gtest/gtest.h>

using namespace Revududu;

namespace
{
Properties everyKindOfContent()
{
    Properties tree("root");
    tree.setAttributes({{"label", "Root"}, {"label", "twice"}});
    tree.setParam("number", 1.5, 2.0);
    // The explicit length keeps the zero byte and what follows it; built from the literal alone,
    // the string would end there and be empty.
    tree.setParam("texts", std::vector<std::string>{"a b", "", std::string("\0\xff", 2)});
    tree.setParam("empty", std::optional<int>());
    tree.setParamType("number", PropertiesDetail::Number);
    tree.setParamAttributes("number", {{"min", "0"}, {"max", "10"}});
    tree.setParam("bytes", std::string("\x01\x02\0tail", 7));
    // Three sub-trees share the name "group", the last one empty and "other" standing between
    // them, so a reader that merged equal names or lost their order would be noticed.
    tree.addSubProperties("group")->setParam("x", 1);
    tree.addSubProperties("group")->setParam("x", 2);
    tree.addSubProperties("other")->addSubProperties("deeper")->setParam("matrix", Eigen::Matrix4d(Eigen::Matrix4d::Identity()));
    tree.addSubProperties("group");
    return tree;
}

ByteBuffer encode(const Properties& tree)
{
    ByteBuffer bytes;
    ByteWriter out(bytes);
    PropertiesBinary::write(out, tree);
    return bytes;
}
}    // namespace

TEST(PropertiesBinaryTest, EverythingComesBackEqualInOrder)
{
    const Properties tree = everyKindOfContent();
    const ByteBuffer bytes = encode(tree);
    ByteReader in(bytes.data(), bytes.size());
    const std::optional<Properties> read = PropertiesBinary::read(in);
    ASSERT_TRUE(read);
    // The reader must use up exactly what the writer produced, with no bytes left over.
    EXPECT_EQ(in.remaining(), 0u);
    EXPECT_EQ(*read, tree);
    ASSERT_EQ(read->subPropertiesAll("group").size(), 3u);
    int x = 0;
    EXPECT_TRUE(read->subPropertiesAll("group")[1]->param("x", x));
    EXPECT_EQ(x, 2);
    EXPECT_EQ(read->attributes(), tree.attributes());
    ASSERT_NE(read->paramDefault("number"), nullptr);
    EXPECT_EQ(read->paramDefault("number")->text, "2");
    EXPECT_EQ(read->paramType("number"), PropertiesDetail::Number);
}

TEST(PropertiesBinaryTest, EveryShortenedEncodingFails)
{
    const ByteBuffer bytes = encode(everyKindOfContent());
    // Stops one short of the full size, since the complete encoding is valid.
    for (std::size_t size = 0; size < bytes.size(); ++size)
    {
        ByteReader in(bytes.data(), size);
        EXPECT_FALSE(PropertiesBinary::read(in)) << size;
        EXPECT_TRUE(in.failed());
    }
}

TEST(PropertiesBinaryTest, CorruptCountsAndNestingFailWithoutAllocating)
{
    // A tree whose name claims 4 GB, and one that announces 2^32 - 1 parameters.
    ByteBuffer huge = {0xff, 0xff, 0xff, 0xff};
    ByteReader first(huge.data(), huge.size());
    EXPECT_FALSE(PropertiesBinary::read(first));
    ByteBuffer manyParams = {0, 0, 0, 0, 0, 0, 0, 0, 0xff, 0xff, 0xff, 0xff};
    ByteReader second(manyParams.data(), manyParams.size());
    EXPECT_FALSE(PropertiesBinary::read(second));

    Properties deep;
    Properties* level = &deep;
    // Starting at 0 and including maxDepth, this adds maxDepth + 1 levels below the root: 257 for
    // a limit of 256.
    for (int i = 0; i <= PropertiesBinary::maxDepth; ++i)
        level = level->addSubProperties("d");
    const ByteBuffer bytes = encode(deep);
    ByteReader in(bytes.data(), bytes.size());
    EXPECT_FALSE(PropertiesBinary::read(in));
}
