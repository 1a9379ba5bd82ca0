/*
 * Checks that ProgramCache hands out one compiled program per text of includes and defines, drops
 * the least recently used one when full, and remembers failures. With GL turned off, get() returns
 * null and nothing is stored.
 */
#include "platform/core/ScopedLogCapture.h"
#include "platform/gl/Program.h"
#include "platform/gl/ProgramCache.h"
#include "tests/support/GlExpectations.h"

#include <gtest/gtest.h>

using namespace Revududu;

namespace
{
// COUNT is left undefined here, so each define text makes a different shader and an empty one
// cannot compile.
constexpr const char* counted = R"(
layout(local_size_x = 1) in;
layout(std430) writeonly buffer Out { float values[COUNT]; };
void main() { values[0] = float(COUNT); }
)";
}    // namespace

TEST(ProgramCacheTest, OneVariantPerDefineTextUpToTheCapacity)
{
    GL::ProgramCache cache(std::make_shared<GL::Program>(GL::Program::Sources{{}, {}, {}, counted}), 2);
    const auto one = cache.get({}, "#define COUNT 1");
    if (!Testing::glTurnedOn())
    {
        EXPECT_FALSE(one);
        EXPECT_EQ(cache.size(), 0u);
        return;
    }
    ASSERT_TRUE(one);
    EXPECT_EQ(one->defines(), "#define COUNT 1");
    EXPECT_EQ(cache.get({}, "#define COUNT 1"), one);
    const auto two = cache.get({}, "#define COUNT 2");
    ASSERT_TRUE(two);
    EXPECT_NE(two, one);
    EXPECT_EQ(cache.get({}, "#define COUNT 1"), one);    // now the most recent
    const auto three = cache.get({}, "#define COUNT 3");
    EXPECT_EQ(cache.size(), 2u);
    EXPECT_EQ(cache.get({}, "#define COUNT 1"), one);    // kept; COUNT 2 made room
    // The test still holds the old program in `two`, so a new one cannot reuse its address and the
    // comparison really shows a second compilation.
    EXPECT_NE(cache.get({}, "#define COUNT 2"), two);    // compiled again
    // Includes count as part of the text.
    EXPECT_NE(cache.get("// another text", "#define COUNT 1"), one);
}

TEST(ProgramCacheTest, AVariantThatDoesNotCompileIsReportedOnce)
{
    GL::ProgramCache cache(std::make_shared<GL::Program>(GL::Program::Sources{{}, {}, {}, counted}), 4);
    ScopedLogCapture log;
    EXPECT_FALSE(cache.get({}, ""));
    EXPECT_FALSE(cache.get({}, ""));
    // The second get() must return null without logging the error again.
    EXPECT_EQ(log.messages(Log::Error).size(), Testing::glTurnedOn() ? 1u : 0u);
}
