#pragma once

#include "platform/core/Progress.h"

#include <cstdio>

namespace Revududu
{
/// The progress sink the host application hands to the algorithm it runs: prints each task's
/// description when it opens and each step it reaches, one line each. Never asks to cancel.
class ConsoleProgress : public Progress
{
public:
    explicit ConsoleProgress(std::FILE* stream = stdout)
        : m_stream(stream)
    {
    }

protected:
    void taskOpened(const Task& task) override;
    void taskChanged(const Task& task) override;

private:
    std::FILE* m_stream;
};
}    // namespace Revududu
