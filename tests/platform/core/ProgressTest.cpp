/*
 * Checks progress tasks against a recording sink: a task enters a record, updates its step and
 * description, and marks it closed when destroyed, while the record itself stays readable. The
 * sink is declared before its tasks so that it outlives them.
 */
#include "platform/core/TestProgress.h"

#include <gtest/gtest.h>

using namespace Revududu;

TEST(ProgressTest, TasksReportTheirStepsAndCloseWhenDestroyed)
{
    TestProgress sink;
    {
        std::unique_ptr<Progress::Task> task = sink.addTask(5);
        task->setDescription("Exporting ASC...");
        // One step and then two give the 3 of 5 expected below; closing the task does not fill up
        // the rest.
        task->incrementStep();
        task->incrementStep(2);
        Progress::Task inner(&sink, 2, "inner");
        inner.setCurrentStep(2);
        ASSERT_EQ(sink.records().size(), 2u);
        EXPECT_TRUE(sink.records()[0].open);
    }
    ASSERT_EQ(sink.records().size(), 2u);
    EXPECT_EQ(sink.records()[0].description, "Exporting ASC...");
    EXPECT_EQ(sink.records()[0].steps, 5);
    EXPECT_EQ(sink.records()[0].currentStep, 3);
    EXPECT_FALSE(sink.records()[0].open);
    EXPECT_EQ(sink.records()[1].currentStep, 2);
    EXPECT_FALSE(sink.records()[1].open);
}

TEST(ProgressTest, CancellationComesAtTheGivenPollAndStays)
{
    TestProgress sink(2);
    Progress::Task task(&sink, 3);
    EXPECT_FALSE(task.wasCanceled());
    EXPECT_FALSE(task.wasCanceled());
    EXPECT_TRUE(task.wasCanceled());
    EXPECT_TRUE(task.wasCanceled());
    // Four calls cause three polls: once cancelled, the task answers from its own memory and no
    // longer asks the sink.
    EXPECT_EQ(sink.polls(), 3);

    TestProgress never;
    Progress::Task other(&never, 1);
    for (int i = 0; i < 10; ++i)
        EXPECT_FALSE(other.wasCanceled());
}

TEST(ProgressTest, ATaskOnNoSinkIsNeverCancelled)
{
    // Without a sink the task still counts its own steps.
    Progress::Task task(nullptr, 4, "alone");
    task.incrementStep();
    task.setDescription("still alone");
    EXPECT_FALSE(task.wasCanceled());
    EXPECT_EQ(task.currentStep(), 1);
}
