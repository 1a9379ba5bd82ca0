/*
 * Drives the action list of an algorithm through small subclasses: actions are registered under an
 * identifier, then run either by that identifier or through their entry in the list. Resettable
 * registers one member action in its constructor, so each test starts with a list of one. Its
 * counter shows whether the member function really ran.
 */
#include "platform/algo/Algorithm.h"

#include <gtest/gtest.h>

using namespace Revududu;

namespace
{
struct Resettable : Algorithm
{
    Resettable() { registerAction<Resettable>("resetCurrent", "Reset current structure", &Resettable::reset); }
    void compute() override {}
    // The first call succeeds and later ones report Error, so a test can tell that the status
    // comes from this very object and its count.
    Status reset()
    {
        ++resets;
        return resets > 1 ? Error : Success;
    }
    int resets = 0;
};

struct Other : Algorithm
{
    void compute() override {}
    Status other() { return Success; }
};
}    // namespace

TEST(AlgorithmTest, MemberActionRunsOnTheAlgorithmAndReturnsItsStatus)
{
    Resettable algorithm;
    ASSERT_EQ(algorithm.actions().size(), 1u);
    EXPECT_EQ(algorithm.actions()[0].identifier, "resetCurrent");
    EXPECT_EQ(algorithm.actions()[0].displayName, "Reset current structure");
    EXPECT_EQ(algorithm.runAction("resetCurrent"), Algorithm::Success);
    EXPECT_EQ(algorithm.actions()[0].run(), Algorithm::Error);
    EXPECT_EQ(algorithm.resets, 2);
    EXPECT_EQ(algorithm.runAction("unknown"), Algorithm::Error);
}

TEST(AlgorithmTest, MemberActionOfAnotherClassRegistersNothing)
{
    Resettable algorithm;
    // Resettable is not an Other, so the member function could not be called on it; the list must
    // stay at one.
    algorithm.registerAction<Other>("other", "Other", &Other::other);
    ASSERT_EQ(algorithm.actions().size(), 1u);
    EXPECT_EQ(algorithm.actions()[0].identifier, "resetCurrent");
}

TEST(AlgorithmTest, ActionOfAKnownIdentifierIsReplacedInPlace)
{
    Resettable algorithm;
    algorithm.registerAction("second", "Second", [] { return Algorithm::Success; });
    // Reusing the identifier keeps the entry's position but swaps name and function, hence two
    // entries and a reset count of 0.
    algorithm.registerAction("resetCurrent", "Reset", [] { return Algorithm::MissingInput; });
    ASSERT_EQ(algorithm.actions().size(), 2u);
    EXPECT_EQ(algorithm.actions()[0].displayName, "Reset");
    EXPECT_EQ(algorithm.runAction("resetCurrent"), Algorithm::MissingInput);
    EXPECT_EQ(algorithm.resets, 0);
}

TEST(AlgorithmTest, ActionMayRegisterFurtherActionsWhileItRuns)
{
    Resettable algorithm;
    algorithm.registerAction("grow", "Grow", [&algorithm] {
        // Sixteen additions can make the list reallocate while "grow" is still executing, so the
        // running function must outlive that. The total is 1 + 1 + 16 = 18.
        for (int i = 0; i < 16; ++i)
            algorithm.registerAction("more" + std::to_string(i), "More", [] { return Algorithm::Success; });
        return Algorithm::Success;
    });
    EXPECT_EQ(algorithm.runAction("grow"), Algorithm::Success);
    EXPECT_EQ(algorithm.actions().size(), 18u);
}
