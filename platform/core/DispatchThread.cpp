/*
 * Starts the caller's pool on first use, then queues the task on it.
 */
#include "platform/core/DispatchThread.h"

namespace Revududu::Threading
{
void dispatchThread(const std::function<void()>& task, std::unique_ptr<ThreadPool>& holder)
{
    if (!holder)
        holder = std::make_unique<ThreadPool>(std::thread::hardware_concurrency());
    holder->enqueue(task);
}
}    // namespace Revududu::Threading
