#pragma once

#include "platform/core/NotCopyable.h"
#include "platform/core/Progress.h"

#include <cstdint>
#include <string>

namespace Revududu
{
/// A task over a known number of like items (the entries of an archive, the structures of a
/// collection, the bytes of a file) whose step moves as the items are done, in at most
/// `maxSteps` steps: a sink that prints every step (to a log, a pipe) prints a bounded number of
/// lines however many items there are, one each time another share of them is done. On a null
/// sink it reports nowhere.
class ProgressCounter : Utils::NotCopyable
{
public:
    /// A hundredth of the work a step: on a sink that prints them, about a line a second of a
    /// two-minute open.
    static constexpr int defaultSteps = 100;

    ProgressCounter(Progress* sink, std::uint64_t items, std::string description, int maxSteps = defaultSteps);

    /// Counts that many more items done.
    void add(std::uint64_t items = 1) { setDone(m_done + items); }
    /// Sets how many items are done (at most all of them); the step moves when their share does.
    void setDone(std::uint64_t done);

private:
    Progress::Task m_task;
    std::uint64_t m_items;
    std::uint64_t m_done = 0;
};
}    // namespace Revududu
