/*
 * Turns task callbacks into records that outlive the tasks, and counts polls to decide when to
 * cancel. Records and task addresses sit in two vectors under the same index, which is how a later
 * callback finds its record.
 */
#include "platform/core/TestProgress.h"

namespace Revududu
{
TestProgress::Record* TestProgress::recordOf(const Task& task)
{
    // The newest open record of that task: an address may be reused by a later task.
    for (std::size_t i = m_tasks.size(); i-- > 0;)
        if (m_tasks[i] == &task && m_records[i].open)
            return &m_records[i];
    return nullptr;
}

void TestProgress::taskOpened(const Task& task)
{
    // Both vectors must grow together, or recordOf would pair a task with another's record.
    m_records.push_back({task.description(), task.steps(), task.currentStep(), true});
    m_tasks.push_back(&task);
}

void TestProgress::taskChanged(const Task& task)
{
    if (Record* record = recordOf(task))
    {
        record->description = task.description();
        record->currentStep = task.currentStep();
    }
}

void TestProgress::taskClosed(const Task& task)
{
    if (Record* record = recordOf(task))
        record->open = false;
}

bool TestProgress::cancelRequested(const Task&)
{
    // With m_pollsBeforeCancel at 2, the polls that find m_polls at 0 and 1 pass; the third and
    // later ones cancel.
    const bool cancel = m_pollsBeforeCancel >= 0 && m_polls >= m_pollsBeforeCancel;
    ++m_polls;
    return cancel;
}
}    // namespace Revududu
