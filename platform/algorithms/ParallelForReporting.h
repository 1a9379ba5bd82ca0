#pragma once

#include "platform/core/Progress.h"

#include <atomic>
#include <thread>

namespace Revududu
{
/// Runs `body(i)` for every i in [0, count) on OpenMP's threads, in one parallel region shared
/// dynamically, while `task` tells how far they got: its current step goes from 0 to its steps
/// as the items finish. Only the calling thread talks to the task's sink (a sink need not be
/// thread-safe): after each item it runs, it moves the step and polls for cancellation, and a
/// cancellation leaves the items not yet begun undone. False when cancelled, also before the
/// first item.
template <class Body>
bool parallelForReporting(long count, Progress::Task& task, Body&& body)
{
    if (task.wasCanceled())
        return false;
    const std::thread::id caller = std::this_thread::get_id();
    std::atomic<long> done{0};
    std::atomic<bool> canceled{false};
#pragma omp parallel for schedule(dynamic)
    for (long i = 0; i < count; ++i)
    {
        if (canceled.load(std::memory_order_relaxed))
            continue;
        body(i);
        const long finished = done.fetch_add(1, std::memory_order_relaxed) + 1;
        if (std::this_thread::get_id() != caller)
            continue;
        if (const int step = int(finished * task.steps() / count); step != task.currentStep())
            task.setCurrentStep(step);
        if (task.wasCanceled())
            canceled = true;
    }
    if (canceled)
        return false;
    // The last items may have ended on other threads.
    if (task.currentStep() != task.steps())
        task.setCurrentStep(task.steps());
    return true;
}
}    // namespace Revududu
