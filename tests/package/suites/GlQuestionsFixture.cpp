// A program registered as those whose code takes GPU paths are: once with OpenGL, naming the
// tests that asked about it, and once without, repeating those. A counter of its own stands for
// the host's count of questions.
#include "tests/support/GlQuestioners.h"

#include <gtest/gtest.h>

#include <cstdint>
#include <cstdlib>

namespace
{
std::uint64_t questions = 0;

void askAboutGl()
{
    ++questions;
}
}    // namespace

TEST(GlAsking, Asks)
{
    askAboutGl();
}

TEST(GlAsking, DoesNotAsk)
{
    SUCCEED();
}

TEST(GlAsking, FailsWithoutGlOnDemand)
{
    askAboutGl();
    if (std::getenv("RIVIZED_GL") && std::getenv("FIXTURE_FAIL_WITHOUT_GL"))
        FAIL() << "fails without OpenGL";
}

TEST(GlQuiet, DoesNotAsk)
{
    SUCCEED();
}

TEST(GlSkipping, Skips)
{
    GTEST_SKIP() << "as a test that checks this only without OpenGL does";
}

// Run in a process of its own, as with OpenGL so without: only the run of the others names the
// tests that asked, or this process would write over what that run named.
TEST(GlApart, NamesNoTests)
{
    askAboutGl();
    EXPECT_EQ(std::getenv("RIVIZED_GL_QUESTIONERS"), nullptr);
}

class GlSetUpAsks : public testing::Test
{
protected:
    static void SetUpTestSuite() { askAboutGl(); }
};

TEST_F(GlSetUpAsks, One)
{
    SUCCEED();
}

TEST_F(GlSetUpAsks, Two)
{
    SUCCEED();
}

int main(int argc, char** argv)
{
    testing::InitGoogleTest(&argc, argv);
    Revududu::Testing::nameGlQuestionersOnRequest([] { return questions; });
    return RUN_ALL_TESTS();
}
