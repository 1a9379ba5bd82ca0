#include "platform/algorithms/WorkSharing.h"

#include <omp.h>

#include <algorithm>
#include <atomic>
#include <condition_variable>
#include <mutex>
#include <thread>
#include <vector>

namespace Revududu::detail
{
namespace
{
// Many more ranges than threads: threads running at different speeds still finish together, and
// on a busy machine a helper that loses its processor in the middle of a range holds up little.
constexpr std::size_t rangesPerThread = 64;

// Set while this thread runs ranges of a shared loop. A loop started from inside a body runs
// alone on its thread: the helpers are released before the last ranges finish, so claiming
// them would not tell a nested loop apart from the next one.
thread_local bool runningSharedRanges = false;

// One call's loop: the ranges still to claim and the count of those done.
class SharedLoop
{
public:
    SharedLoop(RangeFunction run, void* body, std::size_t count, std::size_t ranges)
        : m_run(run)
        , m_body(body)
        , m_count(count)
        , m_ranges(ranges)
    {
    }

    // Runs ranges until none is left to claim.
    void work()
    {
        std::size_t done = 0;
        runningSharedRanges = true;
        for (std::size_t r = m_next.fetch_add(1); r < m_ranges; r = m_next.fetch_add(1), ++done)
            m_run(m_body, m_count * r / m_ranges, m_count * (r + 1) / m_ranges);
        runningSharedRanges = false;
        if (done == 0)
            return;
        std::lock_guard<std::mutex> lock(m_mutex);
        m_finished += done;
        if (m_finished == m_ranges)
            m_allFinished.notify_all();
    }

    // Sleeps until every range is done; called once nothing is left to claim.
    void waitUntilFinished()
    {
        std::unique_lock<std::mutex> lock(m_mutex);
        m_allFinished.wait(lock, [&] { return m_finished == m_ranges; });
    }

private:
    RangeFunction m_run;
    void* m_body;
    std::size_t m_count;
    std::size_t m_ranges;
    std::atomic<std::size_t> m_next{0};
    std::mutex m_mutex;
    std::condition_variable m_allFinished;
    std::size_t m_finished = 0;
};

// The helper threads, started when first needed and asleep between loops. A helper holds the
// loop it serves, so one that wakes after the loop ended finds nothing to claim and touches
// nothing of its caller.
class Helpers
{
public:
    static Helpers& instance()
    {
        static Helpers helpers;
        return helpers;
    }

    ~Helpers()
    {
        {
            std::lock_guard<std::mutex> lock(m_mutex);
            m_stopping = true;
        }
        m_wake.notify_all();
        for (std::thread& thread : m_threads)
            thread.join();
    }

    // Claims the helpers for one loop; false while another loop has them.
    bool claim()
    {
        bool expected = false;
        return m_claimed.compare_exchange_strong(expected, true);
    }

    // Asks up to `wanted` helpers to join `loop`.
    void invite(const std::shared_ptr<SharedLoop>& loop, std::size_t wanted)
    {
        {
            std::lock_guard<std::mutex> lock(m_mutex);
            while (m_threads.size() < wanted)
                m_threads.emplace_back([this] { serve(); });
            m_loop = loop;
            m_invitations = wanted;
        }
        for (std::size_t i = 0; i < wanted; ++i)
            m_wake.notify_one();
    }

    // No further helper joins the loop; the helpers are free for the next.
    void release()
    {
        {
            std::lock_guard<std::mutex> lock(m_mutex);
            m_loop.reset();
            m_invitations = 0;
        }
        m_claimed.store(false);
    }

private:
    Helpers() = default;

    void serve()
    {
        std::unique_lock<std::mutex> lock(m_mutex);
        for (;;)
        {
            m_wake.wait(lock, [&] { return m_stopping || m_invitations > 0; });
            if (m_stopping)
                return;
            --m_invitations;
            std::shared_ptr<SharedLoop> loop = m_loop;
            lock.unlock();
            loop->work();
            loop.reset();
            lock.lock();
        }
    }

    std::atomic<bool> m_claimed{false};
    std::mutex m_mutex;
    std::condition_variable m_wake;
    std::shared_ptr<SharedLoop> m_loop;
    std::size_t m_invitations = 0;
    bool m_stopping = false;
    std::vector<std::thread> m_threads;
};
}    // namespace

void shareRanges(std::size_t count, std::size_t minimumRange, RangeFunction run, void* body)
{
    const std::size_t threads = std::size_t(std::max(1, omp_get_max_threads()));
    const std::size_t ranges = std::min(count / std::max<std::size_t>(minimumRange, 1), threads * rangesPerThread);
    Helpers& helpers = Helpers::instance();
    if (runningSharedRanges || ranges < 2 || threads < 2 || !helpers.claim())
    {
        if (count > 0)
            run(body, 0, count);
        return;
    }
    const auto loop = std::make_shared<SharedLoop>(run, body, count, ranges);
    helpers.invite(loop, std::min(threads, ranges) - 1);
    loop->work();
    helpers.release();
    loop->waitUntilFinished();
}
}    // namespace Revududu::detail
