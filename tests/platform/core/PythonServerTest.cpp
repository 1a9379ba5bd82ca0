// The Python program the archive tests and fuzz harnesses ask: one that has ended answers
// nothing, and asking it again leaves the asking process running.
#include "tests/support/ExternalTool.h"
#include "tests/support/PythonServer.h"

#include <gtest/gtest.h>

using namespace Revududu;

TEST(PythonServerTest, AProgramThatHasEndedAnswersNothing)
{
    RIVIZED_REQUIRE_TOOL(std::string(Testing::systemPython) + " -c pass", "Python");
    Testing::PythonServer python({"-c", "pass"});
    ASSERT_TRUE(python.isRunning());
    // The first question may reach it before it ends; by its answer's end it has.
    EXPECT_EQ(python.ask("a"), std::nullopt);
    EXPECT_EQ(python.ask("b"), std::nullopt);
}
