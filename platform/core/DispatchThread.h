#pragma once

#include "platform/core/ThreadPool.h"

#include <functional>
#include <memory>

namespace Revududu::Threading
{
/// Hands one task to a worker thread of the pool in `holder`, creating the pool there (one
/// worker per hardware thread) when the holder is empty. The holder belongs to the caller, who
/// waits for the pool (ThreadPool::waitUntilFinished) before the data the tasks use goes away.
void dispatchThread(const std::function<void()>& task, std::unique_ptr<ThreadPool>& holder);
}    // namespace Revududu::Threading
