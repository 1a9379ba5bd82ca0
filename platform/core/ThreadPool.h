#pragma once

#include "platform/core/NotCopyable.h"

#include <chrono>
#include <condition_variable>
#include <deque>
#include <exception>
#include <functional>
#include <mutex>
#include <thread>
#include <vector>

namespace Revududu::Threading
{
/// A fixed set of worker threads that run queued tasks in the order they were queued.
///
/// An exception that escapes a task does not end its worker: the pool keeps the first one and
/// rethrows it from waitUntilFinished(). Destroying the pool first runs every task still queued
/// and then joins the workers, so nothing a task refers to is touched after the destructor
/// has returned.
class ThreadPool : Utils::NotCopyable
{
public:
    /// Starts `workers` threads (at least one).
    explicit ThreadPool(unsigned workers);
    ~ThreadPool();

    unsigned workerCount() const { return static_cast<unsigned>(m_workers.size()); }

    /// Queues a task; an empty callable is ignored.
    void enqueue(std::function<void()> task);

    /// Waits until every task queued so far has run. A timeout of 0 waits without limit; a
    /// positive one gives up after that time. Returns true when every task has run; then the
    /// first exception a task threw (if any, and not yet reported) is rethrown here.
    bool waitUntilFinished(std::chrono::milliseconds timeout = std::chrono::milliseconds(0));

private:
    void work();

    std::mutex m_mutex;
    std::condition_variable m_taskQueued;
    std::condition_variable m_allDone;
    std::deque<std::function<void()>> m_queue;
    std::size_t m_unfinished = 0;
    bool m_stopping = false;
    std::exception_ptr m_firstError;
    std::vector<std::thread> m_workers;
};
}    // namespace Revududu::Threading
