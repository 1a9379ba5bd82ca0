#include "platform/hostapp/ConsoleProgress.h"

namespace Revududu
{
void ConsoleProgress::taskOpened(const Task& task)
{
    std::fprintf(m_stream, "%s (%d steps)\n", task.description().c_str(), task.steps());
}

void ConsoleProgress::taskChanged(const Task& task)
{
    std::fprintf(m_stream, "  %s: step %d of %d\n", task.description().c_str(), task.currentStep(), task.steps());
}
}    // namespace Revududu
