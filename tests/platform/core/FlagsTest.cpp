/*
 * Checks that a set of enum bits combines, tests, intersects and clears them, including the top
 * bit of the 32-bit mask.
 */
#include "platform/core/Flags.h"

#include <gtest/gtest.h>

using namespace Revududu;

namespace
{
enum Bit : std::uint32_t
{
    None = 0,
    A = 1,
    B = 2,
    High = 0x80000000u,
};
}    // namespace

TEST(FlagsTest, SetsCombineTestAndClearBits)
{
    Flags<Bit> flags;
    EXPECT_TRUE(flags.empty());
    // A mask without bits counts as present even in an empty set.
    EXPECT_TRUE(flags.test(None));
    flags |= A;
    flags.set(High);
    EXPECT_TRUE(flags.test(A));
    EXPECT_FALSE(flags.test(B));
    EXPECT_TRUE(flags.test(High));
    EXPECT_EQ(flags.bits(), 0x80000001u);
    EXPECT_TRUE((flags | B).test(Bit(A | B)));
    EXPECT_EQ((flags & Flags<Bit>(B)).bits(), 0u);
    flags.set(A, false);
    EXPECT_EQ(flags, Flags<Bit>(High));
}
