/*
 * Checks that a pool runs all its queued tasks before a wait returns or its destructor ends, and
 * that a task's exception surfaces in the wait. dispatchThread creates the pool in an empty holder
 * and reuses it afterwards.
 */
#include "platform/core/DispatchThread.h"
#include "platform/core/ThreadPool.h"

#include <gtest/gtest.h>

#include <atomic>
#include <stdexcept>

using namespace Revududu::Threading;

TEST(ThreadPoolTest, EveryTaskHasRunWhenTheWaitReturns)
{
    std::unique_ptr<ThreadPool> holder;
    std::atomic<int> sum = 0;
    for (int i = 1; i <= 100; ++i)
        dispatchThread([&sum, i] { sum += i; }, holder);
    ASSERT_TRUE(holder);
    EXPECT_GE(holder->workerCount(), 1u);
    // A timeout of zero must not cut the wait short: all 100 tasks have to be done, adding up to
    // 100 * 101 / 2 = 5050.
    EXPECT_TRUE(holder->waitUntilFinished(std::chrono::milliseconds(0)));
    EXPECT_EQ(sum.load(), 5050);
}

TEST(ThreadPoolTest, DispatchKeepsOnePoolPerHolder)
{
    std::unique_ptr<ThreadPool> holder;
    dispatchThread([] {}, holder);
    ThreadPool* first = holder.get();
    dispatchThread([] {}, holder);
    EXPECT_EQ(holder.get(), first);
}

TEST(ThreadPoolTest, TheFirstExceptionOfATaskIsRethrownByTheWaitAndTheOtherTasksStillRun)
{
    ThreadPool pool(2);
    std::atomic<int> ran = 0;
    pool.enqueue([] { throw std::runtime_error("first"); });
    for (int i = 0; i < 10; ++i)
        pool.enqueue([&ran] { ++ran; });
    EXPECT_THROW(pool.waitUntilFinished(), std::runtime_error);
    EXPECT_EQ(ran.load(), 10);
    // Reported once: the next wait succeeds.
    EXPECT_TRUE(pool.waitUntilFinished());
}

TEST(ThreadPoolTest, DestroyingThePoolRunsWhatWasQueued)
{
    std::atomic<int> ran = 0;
    {
        // One worker and no wait, so the destructor has to finish the queue.
        ThreadPool pool(1);
        for (int i = 0; i < 20; ++i)
            pool.enqueue([&ran] { ++ran; });
    }
    EXPECT_EQ(ran.load(), 20);
}
