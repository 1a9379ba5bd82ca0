/*
 * Runs queued tasks on a fixed set of threads, with one mutex guarding the queue, the unfinished
 * count, the stop flag and the first error. A task goes from enqueue to a worker, which runs it
 * unlocked and then lowers the count that waitUntilFinished watches.
 */
#include "platform/core/ThreadPool.h"

#include <utility>

namespace Revududu::Threading
{
ThreadPool::ThreadPool(unsigned workers)
{
    const unsigned count = workers == 0 ? 1 : workers;
    m_workers.reserve(count);
    for (unsigned i = 0; i < count; ++i)
        m_workers.emplace_back([this] { work(); });
}

ThreadPool::~ThreadPool()
{
    {
        // Setting the flag under the mutex keeps a worker from missing the wake-up between testing
        // its condition and going to sleep.
        std::lock_guard lock(m_mutex);
        m_stopping = true;
    }
    m_taskQueued.notify_all();
    for (std::thread& worker : m_workers)
        worker.join();
}

void ThreadPool::enqueue(std::function<void()> task)
{
    if (!task)
        return;
    {
        std::lock_guard lock(m_mutex);
        m_queue.push_back(std::move(task));
        ++m_unfinished;
    }
    m_taskQueued.notify_one();
}

bool ThreadPool::waitUntilFinished(std::chrono::milliseconds timeout)
{
    std::unique_lock lock(m_mutex);
    // The count includes tasks being run, which an empty queue would not show.
    auto done = [this] { return m_unfinished == 0; };
    if (timeout.count() <= 0)
        m_allDone.wait(lock, done);
    else if (!m_allDone.wait_for(lock, timeout, done))
        return false;
    // Taking the error out reports it once; after a timeout it stays for a later call.
    if (std::exception_ptr error = std::exchange(m_firstError, nullptr))
        std::rethrow_exception(error);
    return true;
}

void ThreadPool::work()
{
    std::unique_lock lock(m_mutex);
    for (;;)
    {
        // Stopping waits for an empty queue: the destructor runs what was handed over.
        m_taskQueued.wait(lock, [this] { return m_stopping || !m_queue.empty(); });
        if (m_queue.empty())
            return;
        std::function<void()> task = std::move(m_queue.front());
        m_queue.pop_front();
        // Running unlocked lets other workers take tasks and lets a task enqueue more.
        lock.unlock();
        std::exception_ptr error;
        try
        {
            task();
        }
        catch (...)
        {
            error = std::current_exception();
        }
        task = nullptr;    // release what the task holds before it counts as finished
        lock.lock();
        if (error && !m_firstError)
            m_firstError = error;
        // The error is stored before the count drops, under the same lock, so a waiter that sees
        // zero also sees the error.
        if (--m_unfinished == 0)
            m_allDone.notify_all();
    }
}
}    // namespace Revududu::Threading
