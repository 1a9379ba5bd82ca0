#include "platform/core/ProgressCounter.h"

#include <algorithm>
#include <utility>

namespace Revududu
{
ProgressCounter::ProgressCounter(Progress* sink, std::uint64_t items, std::string description, int maxSteps)
    : m_task(sink, int(std::min<std::uint64_t>(items, std::uint64_t(std::max(maxSteps, 1)))), std::move(description))
    , m_items(items)
{
}

void ProgressCounter::setDone(std::uint64_t done)
{
    m_done = std::min(done, m_items);
    if (m_items == 0)
        return;
    // The product stays far below 2⁶⁴: steps are few, and items are at most bytes of a file.
    const int step = int(m_done * std::uint64_t(m_task.steps()) / m_items);
    if (step != m_task.currentStep())
        m_task.setCurrentStep(step);
}
}    // namespace Revududu
