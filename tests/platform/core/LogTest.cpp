/*
 * Checks which log messages are accepted and which capture receives them. Acceptance depends on a
 * global minimum level and on thresholds per category, state that outlives a single test, so the
 * fixture resets it afterwards. The capture test nests two scopes to follow messages to the inner
 * one and back to the outer.
 */
#include "platform/core/Log.h"
#include "platform/core/ScopedLogCapture.h"

#include <gtest/gtest.h>

using namespace Revududu;

namespace
{
/// Restores the global level and the category thresholds a test changed.
struct LogTest : ::testing::Test
{
    ~LogTest() override
    {
        Log::g_globalLevel = previousLevel;
        Log::setCategoryLevel("Quiet", 0);
    }
    // Read while the fixture is constructed, before the test body can change the level.
    int previousLevel = Log::g_globalLevel;
};

std::vector<std::string> texts(const ScopedLogCapture& capture)
{
    std::vector<std::string> result;
    for (const Log::Message& m : capture.messages())
        result.push_back(std::to_string(m.level) + " " + m.category + ": " + m.text);
    return result;
}
}    // namespace

TEST_F(LogTest, GlobalLevelAndCategoryThresholdsDecideWhatIsAccepted)
{
    Log::g_globalLevel = Log::Warning;
    EXPECT_FALSE(Log::isAccepted(Log::Info, ""));
    EXPECT_TRUE(Log::isAccepted(Log::Warning, ""));
    EXPECT_TRUE(Log::isAccepted(Log::Error, "AlgorithmFactory"));

    Log::setCategoryLevel("Quiet", Log::Error);
    EXPECT_FALSE(Log::isAccepted(Log::Warning, "Quiet"));
    EXPECT_TRUE(Log::isAccepted(Log::Error, "Quiet"));
    EXPECT_TRUE(Log::isAccepted(Log::Warning, "Quieter")) << "thresholds belong to one exact category";

    Log::g_globalLevel = 5;
    EXPECT_FALSE(Log::isAccepted(Log::Error, "Quiet")) << "the global level applies to every category";
    Log::setCategoryLevel("Quiet", 0);
    Log::g_globalLevel = Log::Warning;
    EXPECT_TRUE(Log::isAccepted(Log::Warning, "Quiet")) << "a cleared threshold no longer applies";
}

TEST_F(LogTest, CaptureReceivesAcceptedMessagesAndNestedCapturesTakeOver)
{
    Log::g_globalLevel = Log::Error;
    {
        ScopedLogCapture outer;
        EXPECT_EQ(Log::g_globalLevel, Log::Debug) << "a capture sees debug messages too";
        Log::setCategoryLevel("Quiet", Log::Error);
        Log::log(Log::Debug, "", "first");
        // The capture lowers the global level, but the category threshold still holds, so a
        // warning below Error is dropped.
        Log::log(Log::Warning, "Quiet", "dropped");
        {
            ScopedLogCapture inner;
            // The inner capture takes this message, so outer does not list it; once inner is
            // destroyed, outer receives again.
            Log::log(Log::Error, "Quiet", "inner", "", -1);
        }
        Log::log(Log::Warning, "AlgorithmFactory", "last");

        EXPECT_EQ(texts(outer), (std::vector<std::string>{"1 : first", "3 AlgorithmFactory: last"}));
        // Of the two messages captured, only the one at level 3 passes this filter; the other has
        // level 1.
        EXPECT_EQ(outer.messages(Log::Warning).size(), 1u);
    }
    EXPECT_EQ(Log::g_globalLevel, Log::Error) << "the capture restores the global level";
}
