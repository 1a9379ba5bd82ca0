/*
 * Passes each task's opening, changes and closing straight to its sink, within the call that
 * causes them, and polls the sink for cancellation.
 */
#include "platform/core/Progress.h"

namespace Revududu
{
std::unique_ptr<Progress::Task> Progress::addTask(int steps, std::string description)
{
    return std::make_unique<Task>(this, steps, std::move(description));
}

Progress::Task::Task(Progress* sink, int steps, std::string description)
    : m_sink(sink)
    , m_steps(steps)
    , m_description(std::move(description))
{
    // Called last, when the sink can already read the steps and description.
    if (m_sink)
        m_sink->taskOpened(*this);
}

Progress::Task::~Task()
{
    if (m_sink)
        m_sink->taskClosed(*this);
}

void Progress::Task::setCurrentStep(int step)
{
    m_currentStep = step;
    if (m_sink)
        m_sink->taskChanged(*this);
}

void Progress::Task::incrementStep(int steps)
{
    // Not clamped: the step may pass m_steps.
    setCurrentStep(m_currentStep + steps);
}

void Progress::Task::setDescription(std::string description)
{
    m_description = std::move(description);
    if (m_sink)
        m_sink->taskChanged(*this);
}

bool Progress::Task::wasCanceled()
{
    // A true answer is kept, and the sink is not asked again.
    if (!m_canceled && m_sink)
        m_canceled = m_sink->cancelRequested(*this);
    return m_canceled;
}
}    // namespace Revududu
