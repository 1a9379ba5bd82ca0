/*
 * Holds small tests with known outcomes: passes, one certain failure, an abort if FIXTURE_CRASH is
 * set to anything, a check of FIXTURE_VALUE, and a parameterised test run for 1 and 2.
 */
#include <gtest/gtest.h>

#include <cstdlib>

TEST(Passing, One)
{
    EXPECT_EQ(1, 1);
}

TEST(Failing, One)
{
    EXPECT_EQ(1, 2) << "one is not two";
}

TEST(Failing, Two)
{
    SUCCEED();
}

// Its own process gets the environment of the registration too.
TEST(Apart, SeesTheEnvironment)
{
    ASSERT_NE(std::getenv("FIXTURE_VALUE"), nullptr);
    EXPECT_STREQ(std::getenv("FIXTURE_VALUE"), "1");
}

TEST(Crashing, OnDemand)
{
    if (std::getenv("FIXTURE_CRASH"))
        std::abort();
}

class Parameterised : public ::testing::TestWithParam<int>
{
};

TEST_P(Parameterised, Passes)
{
    EXPECT_GT(GetParam(), 0);
}

INSTANTIATE_TEST_SUITE_P(Values, Parameterised, ::testing::Values(1, 2));
