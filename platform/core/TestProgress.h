#pragma once

#include "platform/core/Progress.h"

#include <string>
#include <vector>

namespace Revududu
{
/// A progress sink for tests: it records every task and, when asked to, cancels the work at
/// a given poll.
class TestProgress : public Progress
{
public:
    /// What a task reported, in the order tasks were opened.
    struct Record
    {
        std::string description;
        int steps = 0;
        int currentStep = 0;
        bool open = true;
    };

    /// Cancels from the poll after the first `pollsBeforeCancel` ones (0: the first poll is
    /// already cancelled); a negative number never cancels.
    explicit TestProgress(int pollsBeforeCancel = -1)
        : m_pollsBeforeCancel(pollsBeforeCancel)
    {
    }

    const std::vector<Record>& records() const { return m_records; }
    int polls() const { return m_polls; }

protected:
    void taskOpened(const Task& task) override;
    void taskChanged(const Task& task) override;
    void taskClosed(const Task& task) override;
    bool cancelRequested(const Task& task) override;

private:
    Record* recordOf(const Task& task);

    int m_pollsBeforeCancel;
    int m_polls = 0;
    std::vector<Record> m_records;
    std::vector<const Task*> m_tasks;
};
}    // namespace Revududu
