#include "platform/hostapp/ConsoleProgress.h"

#include "platform/core/ScopedLogCapture.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <string>
#include <thread>

using namespace Revududu;

namespace
{
/// The time the clock of the tests that set it says: it moves only when a test moves it.
ConsoleProgress::Clock::time_point g_now;

/// What a console sink of that style writes while `work` runs on it.
template <class Work>
std::string written(ConsoleProgress::Style style, Work work, std::chrono::milliseconds quietPeriod = {},
                    ConsoleProgress::Clock::time_point (*now)() = ConsoleProgress::Clock::now)
{
    char* buffer = nullptr;
    std::size_t size = 0;
    std::FILE* stream = open_memstream(&buffer, &size);
    {
        ConsoleProgress progress(stream, style, quietPeriod, now);
        work(progress);
    }
    std::fclose(stream);
    std::string text(buffer, size);
    std::free(buffer);
    return text;
}

void nestedRun(Progress& progress)
{
    auto outer = progress.addTask(2, "Running registrations...");
    outer->setCurrentStep(0);
    {
        auto inner = progress.addTask(4, "Image registration");
        inner->incrementStep();
        inner->incrementStep(3);
    }
    outer->setCurrentStep(2);
}
}    // namespace

// Not on a terminal, each task is written as it opens, and a step when no line came for a
// second, as a bar redrawn in place adds no line: a task of 100 steps over ten seconds gives a
// line a second, not 100, and work done in a moment its tasks and its end.
TEST(ConsoleProgress, WritesAStepALineASecondWhenNotATerminal)
{
    using namespace std::chrono_literals;
    const auto stoppedClock = [] { return g_now; };
    EXPECT_EQ(written(ConsoleProgress::Style::Lines, nestedRun, {}, stoppedClock),
              "Running registrations... (2 steps)\n"
              "Image registration (4 steps)\n"
              "  Running registrations...: step 2 of 2\n");

    const std::string tenSeconds = written(
        ConsoleProgress::Style::Lines,
        [](Progress& progress) {
            auto file = progress.addTask(1, "Writing set.brx");
            auto structures = progress.addTask(100, "Writing structures");
            for (int step = 1; step <= 100; ++step)
            {
                g_now += 100ms;
                structures->setCurrentStep(step);
            }
            file->setCurrentStep(1);
        },
        {}, stoppedClock);
    std::string expected = "Writing set.brx (1 steps)\nWriting structures (100 steps)\n";
    for (int step = 10; step <= 100; step += 10)
        expected += "  Writing structures: step " + std::to_string(step) + " of 100\n";
    EXPECT_EQ(tenSeconds, expected + "  Writing set.brx: step 1 of 1\n");
}

TEST(ConsoleProgress, RedrawsABarPerTaskOnATerminal)
{
    const std::string outer = "Running registrations...                ";
    const std::string inner = "Image registration                      ";
    const std::string clear = "\033[K";
    EXPECT_EQ(written(ConsoleProgress::Style::Bars, nestedRun),
              outer + " [..............................] 0/2" + clear +      // opened
                  "\r" + outer + " [..............................] 0/2" + clear +    // step 0
                  "\n" + inner + " [..............................] 0/4" + clear +    // a nested task: new line
                  "\r" + inner + " [#######.......................] 1/4" + clear +
                  "\r" + inner + " [##############################] 4/4" + clear + "\n" +    // closed
                  outer + " [##############################] 2/2" + clear + "\n");
}

TEST(ConsoleProgress, ShortensLongDescriptionsAndCountsStepsOfOpenEndedTasks)
{
    const std::string text = written(ConsoleProgress::Style::Bars, [](Progress& progress) {
        auto task = progress.addTask(0, std::string(50, 'x'));
        task->setCurrentStep(7);
    });
    EXPECT_EQ(text, std::string(37, 'x') + "... step 0\033[K\r" + std::string(37, 'x') + "... step 7\033[K\n");
}

TEST(ConsoleProgress, EndsTheBarsLineBeforeALogMessage)
{
    const std::string text = written(ConsoleProgress::Style::Bars, [](Progress& progress) {
        auto task = progress.addTask(0, "Work");
        Log::log(Log::Error, "Host", "it failed");
        task->setCurrentStep(1);
    });
    const std::string work = "Work" + std::string(36, ' ');
    EXPECT_EQ(text, work + " step 0\033[K\n[error] Host: it failed\n" + work + " step 1\033[K\n");

    // Written as lines, the log keeps its own way.
    const std::string lines = written(ConsoleProgress::Style::Lines, [](Progress& progress) {
        auto task = progress.addTask(1, "Work");
        ScopedLogCapture log;
        Log::log(Log::Error, "Host", "it failed");
        EXPECT_EQ(log.messages().size(), 1u);
    });
    EXPECT_EQ(lines, "Work (1 steps)\n");
}

// Work that ends within the quiet period shows nothing; work that outlasts it shows the tasks
// still open as they stand, once, and the rest as usual.
TEST(ConsoleProgress, ShowsNothingWithinItsQuietPeriodAndThenTheTasksStillOpen)
{
    using namespace std::chrono_literals;
    EXPECT_EQ(written(ConsoleProgress::Style::Lines, nestedRun, 1h), "");
    EXPECT_EQ(written(ConsoleProgress::Style::Bars, nestedRun, 1h), "");

    const auto outlasting = [](Progress& progress) {
        auto outer = progress.addTask(3, "Reading spine.zip");
        outer->setCurrentStep(1);
        progress.addTask(1, "Reading structure metadata")->setCurrentStep(1);
        std::this_thread::sleep_for(30ms);
        auto meshes = progress.addTask(2, "Reading meshes");
        meshes->setCurrentStep(2);
        outer->setCurrentStep(3);
    };
    EXPECT_EQ(written(ConsoleProgress::Style::Lines, outlasting, 20ms),
              "Reading spine.zip (3 steps)\n"
              "  Reading spine.zip: step 1 of 3\n"
              "Reading meshes (2 steps)\n"
              "  Reading spine.zip: step 3 of 3\n");
    const std::string bars = written(ConsoleProgress::Style::Bars, outlasting, 20ms);
    EXPECT_EQ(bars.find("metadata"), std::string::npos) << bars;
    EXPECT_EQ(bars.find("Reading spine.zip"), 0u) << bars;

    // The change that ends the quiet period shows the step the task stands at, once, also when
    // it ends the work.
    const auto stoppedClock = [] { return g_now; };
    for (int last : {2, 3})
    {
        SCOPED_TRACE(last);
        const auto changedAfterThePeriod = [last](Progress& progress) {
            auto outer = progress.addTask(3, "Reading spine.zip");
            outer->setCurrentStep(1);
            g_now += 30ms;
            outer->setCurrentStep(last);
        };
        EXPECT_EQ(written(ConsoleProgress::Style::Lines, changedAfterThePeriod, 20ms, stoppedClock),
                  "Reading spine.zip (3 steps)\n"
                  "  Reading spine.zip: step " + std::to_string(last) + " of 3\n");
    }
}

// Of the tasks nested in an outermost one, at any depth, the first five are shown in full and
// each later one only in samples, a line when none came for a second: a file of hundreds of
// nested collections, each with tasks of its own, gives a few lines, not thousands.
TEST(ConsoleProgress, ShowsTheFirstNestedTasksInFullAndLaterOnesALineASecond)
{
    using namespace std::chrono_literals;
    const auto collections = [](Progress& progress) {
        auto file = progress.addTask(1, "Reading set.brx");
        for (int i = 0; i < 600; ++i)
        {
            if (i == 300)
                g_now += 1s;
            auto collection = progress.addTask(2, "Reading collection " + std::to_string(i));
            progress.addTask(1, "Reading structures")->setCurrentStep(1);
            collection->setCurrentStep(2);
            if (i == 400)
                g_now += 1s;
        }
        file->setCurrentStep(1);
    };
    const auto stoppedClock = [] { return g_now; };
    EXPECT_EQ(written(ConsoleProgress::Style::Lines, collections, {}, stoppedClock),
              "Reading set.brx (1 steps)\n"
              "Reading collection 0 (2 steps)\n"
              "Reading structures (1 steps)\n"
              "Reading collection 1 (2 steps)\n"
              "Reading structures (1 steps)\n"
              "Reading collection 2 (2 steps)\n"
              "Reading collection 300 (2 steps)\n"    // a second later
              "Reading collection 401 (2 steps)\n"
              "  Reading set.brx: step 1 of 1\n");
    const std::string bars = written(ConsoleProgress::Style::Bars, collections, {}, stoppedClock);
    // The bars of the same tasks, each ending its line as it closes.
    EXPECT_EQ(std::count(bars.begin(), bars.end(), '\n'), 11) << bars;
    EXPECT_NE(bars.find("Reading collection 401"), std::string::npos) << bars;
    EXPECT_EQ(bars.find("Reading collection 3 "), std::string::npos) << bars;
}

TEST(ConsoleProgress, ChoosesLinesForStreamsThatAreNoTerminal)
{
    std::FILE* file = std::tmpfile();
    ASSERT_NE(file, nullptr);
    EXPECT_EQ(ConsoleProgress::styleFor(file), ConsoleProgress::Style::Lines);
    std::fclose(file);
}
