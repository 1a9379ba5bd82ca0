/*
 * Checks that Version orders by its three numbers, the first weighing most, while its two strings
 * play no part.
 */
#include "platform/core/Version.h"

#include <gtest/gtest.h>

using Revududu::Utils::Version;

TEST(VersionTest, ComparesByNumbersAlone)
{
    const Version required(4, 4, 0, "", "");
    EXPECT_GE(Version(4, 5, 0), required);
    EXPECT_GE(Version(4, 4, 0, "core", "Mesa"), required);
    EXPECT_LT(Version(4, 3, 9), required);
    EXPECT_LT(Version(0, 0, 0), required);
    EXPECT_GT(Version(5, 0, 0), Version(4, 9, 9));
}
