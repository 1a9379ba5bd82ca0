#pragma once

#include "platform/core/Log.h"
#include "platform/core/Progress.h"

#include <cstdio>

namespace Revududu
{
/// The progress sink the host application hands to the algorithm it runs, so that a user sees
/// a long run advance. On a terminal every task gets a bar that is redrawn in place as the task
/// advances (a nested task starts a new line, and so does a task that resumes after it);
/// elsewhere (a log file, a pipe) each task's description is printed when it opens and each
/// step it reaches on a line of its own. Asks to cancel when its cancellation poll, if it has
/// one, says so.
///
/// While it draws bars, it is also where the log writes (as the host's own log does: "[level]
/// category: text"), so that a message ends the bar's line instead of trailing it.
class ConsoleProgress : public Progress, private Log::Sink
{
public:
    enum class Style
    {
        Lines,
        Bars,
    };

    /// Bars when the stream is a terminal, lines otherwise.
    static Style styleFor(std::FILE* stream);

    explicit ConsoleProgress(std::FILE* stream = stderr)
        : ConsoleProgress(stream, styleFor(stream))
    {
    }
    ConsoleProgress(std::FILE* stream, Style style);
    ~ConsoleProgress() override;
    ConsoleProgress(const ConsoleProgress&) = delete;
    ConsoleProgress& operator=(const ConsoleProgress&) = delete;

    /// What every task's cancellation poll asks (the user's interruption of the run, say); null
    /// for none.
    void setCancellationPoll(bool (*poll)()) { m_cancellationPoll = poll; }

protected:
    void taskOpened(const Task& task) override;
    void taskChanged(const Task& task) override;
    void taskClosed(const Task& task) override;
    bool cancelRequested(const Task&) override { return m_cancellationPoll && m_cancellationPoll(); }

private:
    void write(const Log::Message& message) override;
    /// Draws the task's bar, on the current line when it is the task's own, else on a new one.
    void drawBar(const Task& task);

    std::FILE* m_stream;
    Style m_style;
    /// The task whose bar the current line of the terminal shows; null after a line ends.
    const Task* m_barOnLine = nullptr;
    bool (*m_cancellationPoll)() = nullptr;
};
}    // namespace Revududu
