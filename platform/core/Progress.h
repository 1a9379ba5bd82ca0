#pragma once

#include "platform/core/NotCopyable.h"

#include <memory>
#include <string>

namespace Revududu
{
/// Where a long operation reports how far it got, and learns whether the user wants it to
/// stop. The host hands an algorithm a sink (or none); the algorithm opens a Task on it for
/// each piece of work it reports.
///
/// A sink hears of every task as it opens, changes and closes, and answers the tasks' polls for
/// cancellation. Tasks may nest; each closes when it is destroyed. The sink must outlive its
/// tasks.
class Progress
{
public:
    class Task;

    virtual ~Progress() = default;

    /// Opens a task of that many steps on this sink; closed when the handle is destroyed.
    std::unique_ptr<Task> addTask(int steps, std::string description = "");

protected:
    friend class Task;
    virtual void taskOpened(const Task& task) {}
    virtual void taskChanged(const Task& task) {}
    virtual void taskClosed(const Task& task) {}
    /// Whether the user asked to stop the work the task belongs to; asked at every poll.
    virtual bool cancelRequested(const Task& task) { return false; }
};

/// A piece of reported work: a number of steps, the current step and a description. On a
/// null sink a task reports nowhere and is never cancelled.
class Progress::Task : Utils::NotCopyable
{
public:
    Task(Progress* sink, int steps, std::string description = "");
    ~Task();

    void setCurrentStep(int step);
    void incrementStep(int steps = 1);
    void setDescription(std::string description);
    /// Polls the sink: whether the work should stop now. Once true, it stays true.
    bool wasCanceled();

    int steps() const { return m_steps; }
    int currentStep() const { return m_currentStep; }
    const std::string& description() const { return m_description; }

private:
    Progress* m_sink;
    int m_steps;
    int m_currentStep = 0;
    std::string m_description;
    bool m_canceled = false;
};
}    // namespace Revududu
