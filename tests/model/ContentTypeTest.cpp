/*
 * Checks that content types and their text forms convert both ways, and that unknown input gives
 * an empty result instead of an error.
 */
#include "model/ContentType.h"

#include <gtest/gtest.h>

#include <sstream>

using namespace RivizedPlugin;

TEST(ContentTypeTest, TextFormsReadBackExactly)
{
    // The order matters: a text's index is the numeric value of its enumerator.
    const char* texts[] = {"Meshes", "PointClouds", "Keypoints", "Splines", "Images",
                           "Planes", "Graphs", "Deformations", "Final"};
    for (int i = 0; i <= 8; ++i)
    {
        SCOPED_TRACE(texts[i]);
        std::ostringstream written;
        written << static_cast<ContentType>(i);
        EXPECT_EQ(written.str(), texts[i]);
        EXPECT_EQ(fromString(texts[i]), static_cast<ContentType>(i));
    }
    // Matching is exact, in case and surrounding spaces.
    for (const char* text : {"meshes", " Meshes", "Meshes ", ""})
    {
        SCOPED_TRACE(text);
        EXPECT_EQ(fromString(text), std::nullopt);
    }
    std::ostringstream outside;
    outside << static_cast<ContentType>(9) << static_cast<ContentType>(-1);
    EXPECT_EQ(outside.str(), "");
}
