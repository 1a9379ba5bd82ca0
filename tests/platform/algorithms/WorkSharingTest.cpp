/*
 * Checks that shareWork passes each index of a loop to its body exactly once, within given limits
 * on threads and ranges. The bodies report their ranges to a Visits recorder, which is read
 * without a lock after shareWork returns, so the checks rely on all bodies having finished by
 * then. The parameterised test varies loop size, minimum range and thread count; the last test
 * nests calls and makes them from several threads at once.
 */
#include "platform/algorithms/WorkSharing.h"

#include <gtest/gtest.h>

#include <omp.h>

#include <atomic>
#include <mutex>
#include <set>
#include <thread>
#include <vector>

using namespace Revududu;

namespace
{
// Sets the host's thread count for one scope.
class ThreadCount
{
public:
    explicit ThreadCount(int threads)
        : m_previous(omp_get_max_threads())
    {
        omp_set_num_threads(threads);
    }
    ~ThreadCount() { omp_set_num_threads(m_previous); }

private:
    int m_previous;
};

// How often each index was visited, and by which threads.
struct Visits
{
    explicit Visits(std::size_t count)
        : times(count)
    {
    }

    void record(std::size_t begin, std::size_t end)
    {
        // The counters are atomic, so overlapping ranges from two threads would still be counted
        // correctly and show up as a value of 2.
        for (std::size_t i = begin; i < end; ++i)
            ++times[i];
        // Unlike the counters, the set and the range count are plain data and need the lock when
        // bodies run concurrently.
        std::lock_guard<std::mutex> lock(mutex);
        threads.insert(std::this_thread::get_id());
        ++ranges;
    }

    bool eachOnce() const
    {
        for (const std::atomic<int>& t : times)
            if (t != 1)
                return false;
        return true;
    }

    std::vector<std::atomic<int>> times;
    std::mutex mutex;
    std::set<std::thread::id> threads;
    int ranges = 0;
};

struct LoopCase
{
    std::size_t count;
    std::size_t minimumRange;
    int threads;
    // The most threads and ranges the loop may take.
    std::size_t threadsAtMost;
    int rangesAtMost;
};

class WorkSharingTest : public testing::TestWithParam<LoopCase>
{
};
}    // namespace

TEST_P(WorkSharingTest, VisitsEveryIndexOnceWithNoMoreThreadsThanTheWorkIsWorth)
{
    const LoopCase c = GetParam();
    ThreadCount threads(c.threads);
    Visits visits(c.count);
    shareWork(c.count, c.minimumRange, [&](std::size_t begin, std::size_t end) { visits.record(begin, end); });
    EXPECT_TRUE(visits.eachOnce());
    EXPECT_LE(visits.threads.size(), c.threadsAtMost);
    EXPECT_LE(visits.ranges, c.rangesAtMost);
    // The set holds an id only if some body ran, so an empty loop must not reach the dereference
    // below.
    if (c.threadsAtMost == 1 && c.count > 0)
    {
        EXPECT_EQ(*visits.threads.begin(), std::this_thread::get_id()) << "a small loop runs on its caller";
    }
}

// The limits follow from count / minimumRange rounded down: 3000 / 1024 gives 2, 2047 / 1024 gives
// 1 and 100000 / 1024 gives 97. Without a minimum, 3 threads times 64 ranges gives 192.
INSTANTIATE_TEST_SUITE_P(Loops, WorkSharingTest,
                         testing::Values(LoopCase{0, 100, 4, 0, 0},           // nothing to do
                                         LoopCase{1, 100, 4, 1, 1},           // less than a range
                                         LoopCase{3000, 1024, 8, 2, 2},       // a few thousand: two at most
                                         LoopCase{2047, 1024, 8, 1, 1},       // not worth a second thread
                                         LoopCase{100000, 1024, 1, 1, 1},     // one thread: one range
                                         LoopCase{100000, 1024, 4, 4, 97},    // ranges of the minimum
                                         LoopCase{100000, 0, 3, 3, 192}));    // no minimum: 64 ranges per thread

TEST(WorkSharingTest, CallsFromWithinABodyOrFromOtherThreadsRunAloneAndComplete)
{
    ThreadCount threads(4);
    Visits outer(64 * 1024);
    // Atomic because outer bodies on different threads may write it at the same time.
    std::atomic<bool> nestedOnItsCaller{true};
    shareWork(outer.times.size(), 1024, [&](std::size_t begin, std::size_t end) {
        outer.record(begin, end);
        Visits inner(4096);
        shareWork(inner.times.size(), 16, [&](std::size_t b, std::size_t e) { inner.record(b, e); });
        // The size is tested before the dereference, so an empty set never gets that far.
        if (!inner.eachOnce() || inner.threads.size() != 1 || *inner.threads.begin() != std::this_thread::get_id())
            nestedOnItsCaller = false;
    });
    EXPECT_TRUE(outer.eachOnce());
    EXPECT_TRUE(nestedOnItsCaller);

    // Held by pointer because a Visits, with its mutex, can be neither copied nor moved when the
    // vector grows.
    std::vector<std::unique_ptr<Visits>> visits;
    std::vector<std::thread> callers;
    for (int t = 0; t < 4; ++t)
        visits.push_back(std::make_unique<Visits>(200000));
    for (int t = 0; t < 4; ++t)
        callers.emplace_back([&, t] {
            for (int repeat = 0; repeat < 20; ++repeat)
            {
                Visits& v = *visits[std::size_t(t)];
                shareWork(v.times.size() / 20, 1000, [&](std::size_t begin, std::size_t end) {
                    // Each repeat covers its own twentieth of the recorder: 10000 of 200000
                    // indices, so repeat 3 marks 30000 up to 40000. The twenty calls together
                    // touch each index once, and a lost or doubled range in one of them fails the
                    // final check.
                    const std::size_t offset = std::size_t(repeat) * v.times.size() / 20;
                    v.record(offset + begin, offset + end);
                });
            }
        });
    for (std::thread& caller : callers)
        caller.join();
    for (const auto& v : visits)
        EXPECT_TRUE(v->eachOnce());
}
