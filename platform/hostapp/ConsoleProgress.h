#pragma once

#include "platform/core/Log.h"
#include "platform/core/Progress.h"

#include <chrono>
#include <cstdio>
#include <vector>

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
///
/// Given a quiet period, it shows nothing of work that ends within it: the tasks still open
/// when the period is over are shown then, as they stand, at their next change, and everything
/// after as usual. The host opens and saves files so, so that a file read in a moment, or
/// refused, gets no lines of progress, and a long read does.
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
    ConsoleProgress(std::FILE* stream, Style style, std::chrono::milliseconds quietPeriod = {});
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
    /// Whether the quiet period is over; the moment it ends, shows the tasks open as they
    /// stand, but for the step of the one whose change ends it.
    bool speaking(const Task* changed = nullptr);
    void showOpened(const Task& task);
    void showStep(const Task& task);
    /// Draws the task's bar, on the current line when it is the task's own, else on a new one.
    void drawBar(const Task& task);

    std::FILE* m_stream;
    Style m_style;
    /// The task whose bar the current line of the terminal shows; null after a line ends.
    const Task* m_barOnLine = nullptr;
    bool (*m_cancellationPoll)() = nullptr;
    /// The tasks open while the sink is quiet, in the order they were opened; shown and
    /// forgotten when it ends.
    std::vector<const Task*> m_open;
    std::chrono::steady_clock::time_point m_quietUntil;
    bool m_quiet;
};
}    // namespace Revududu
