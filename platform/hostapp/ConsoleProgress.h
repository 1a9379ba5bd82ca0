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
/// elsewhere (a log file, a pipe) each task's description is printed when it opens, and a step
/// it reaches on a line of its own when no line came for a second, so that a log gets about a
/// line a second as a terminal does, not one per step of every task; the step that ends the
/// outermost task is always printed, to say the work is done. Asks to cancel when its
/// cancellation poll, if it has one, says so.
///
/// While it draws bars, it is also where the log writes (as the host's own log does: "[level]
/// category: text"), so that a message ends the bar's line instead of trailing it.
///
/// Given a quiet period, it shows nothing of work that ends within it: the tasks still open
/// when the period is over are shown then, as they stand, at their next change, and everything
/// after as usual. The host opens and saves files so, so that a file read in a moment, or
/// refused, gets no lines of progress, and a long read does.
///
/// Of the tasks nested in an outermost task, at any depth, the first nestedShownInFull are
/// shown as above; each later one only as a sample: its opening or a step when no line came
/// for a second. A file of thousands of nested collections, each reading its own tasks, so
/// gives about a line a second, not thousands.
///
/// Every description is written as a terminal shows it whole (String::printableLine()).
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
    using Clock = std::chrono::steady_clock;
    /// How many of the tasks nested in an outermost task are shown in full.
    static constexpr int nestedShownInFull = 5;

    /// `now` times the quiet period and the samples; a test's own clock makes them exact.
    ConsoleProgress(std::FILE* stream, Style style, std::chrono::milliseconds quietPeriod = {},
                    Clock::time_point (*now)() = Clock::now);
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
    struct OpenTask
    {
        const Task* task;
        bool inFull;
    };

    void write(const Log::Message& message) override;
    /// Whether the task's opening (or, on a terminal, its change) is shown: always for a task
    /// shown in full, for a sampled one when no line came for a second.
    bool shows(const Task& task);
    /// Whether the task's change is shown: on a terminal as shows() says, elsewhere when no line
    /// came for a second or when it ends the outermost task.
    bool showsStep(const Task& task);
    /// Whether no line came for a second.
    bool quietForASecond() const;
    /// Whether the quiet period is over; the moment it ends, shows the tasks open as they
    /// stand (as lines, each with the step it stands at, that of the task whose change ends it
    /// included).
    bool speaking();
    void showOpened(const Task& task);
    void showStep(const Task& task);
    /// Draws the task's bar, on the current line when it is the task's own, else on a new one.
    void drawBar(const Task& task);

    std::FILE* m_stream;
    Style m_style;
    /// The task whose bar the current line of the terminal shows; null after a line ends.
    const Task* m_barOnLine = nullptr;
    bool (*m_cancellationPoll)() = nullptr;
    /// The tasks open, in the order they were opened; those shown in full and open when the
    /// quiet period ends are shown then.
    std::vector<OpenTask> m_open;
    /// How many of the tasks nested in the current outermost one were shown in full.
    int m_nestedInFull = 0;
    Clock::time_point (*m_now)();
    Clock::time_point m_quietUntil;
    Clock::time_point m_lastLine;
    bool m_quiet;
};
}    // namespace Revududu
