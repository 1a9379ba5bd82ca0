/*
 * Prints the progress of nested tasks to a stream, as bars redrawn in place or as plain lines.
 * Opening and closing calls keep m_open in step with the running tasks; speaking() holds output
 * back during the quiet period, then shows() and showsStep() decide, and showOpened() and
 * showStep() print and stamp m_lastLine. That stamp, also set by log messages written here, spaces
 * sampled output a second apart. m_barOnLine remembers whose bar the cursor stands on, which
 * decides between ending the line and returning to its start.
 */
#include "platform/hostapp/ConsoleProgress.h"

#include "platform/core/LogLine.h"
#include "platform/core/String.h"

#include <fmt/format.h>

#include <algorithm>
#include <string>
#include <unistd.h>

namespace Revududu
{
namespace
{
constexpr int barWidth = 30;
constexpr std::size_t descriptionWidth = 40;

std::string barText(const Progress::Task& task)
{
    std::string description = task.description();
    if (description.size() > descriptionWidth)
        description = std::string(String::firstCharacters(description, descriptionWidth - 3)) + "...";
    // Escaping comes after the cut, so the cut cannot split an escape sequence; a text with
    // control characters may then exceed the column.
    description = String::escapedControlCharacters(description);
    if (task.steps() <= 0)
        return fmt::format("{:<{}} step {}", description, descriptionWidth, task.currentStep());
    const int step = std::clamp(task.currentStep(), 0, task.steps());
    // Step 7 of 20 fills 7 * 30 / 20 = 10 of the 30 cells. The 64-bit product keeps large step
    // counts from overflowing.
    const int filled = int(std::int64_t(step) * barWidth / task.steps());
    return fmt::format("{:<{}} [{}{}] {}/{}", description, descriptionWidth, std::string(std::size_t(filled), '#'),
                       std::string(std::size_t(barWidth - filled), '.'), task.currentStep(), task.steps());
}
}    // namespace

ConsoleProgress::ConsoleProgress(std::FILE* stream, Style style, std::chrono::milliseconds quietPeriod,
                                 Clock::time_point (*now)())
    : m_stream(stream)
    , m_style(style)
    , m_now(now)
    , m_quietUntil(now() + quietPeriod)
    , m_lastLine(now())
    , m_quiet(quietPeriod.count() > 0)
{
    if (m_style == Style::Bars)
        Log::pushSink(this);
}

ConsoleProgress::~ConsoleProgress()
{
    if (m_style == Style::Bars)
        Log::popSink(this);
}

void ConsoleProgress::write(const Log::Message& message)
{
    if (m_barOnLine)
        std::fputc('\n', m_stream);
    // The next bar then starts on a fresh line without a carriage return or another newline.
    m_barOnLine = nullptr;
    std::fprintf(m_stream, "%s\n", Log::lineOf(message).c_str());
    std::fflush(m_stream);
    m_lastLine = m_now();
}

ConsoleProgress::Style ConsoleProgress::styleFor(std::FILE* stream)
{
    return isatty(fileno(stream)) ? Style::Bars : Style::Lines;
}

bool ConsoleProgress::speaking()
{
    if (!m_quiet)
        return true;
    if (m_now() < m_quietUntil)
        return false;
    m_quiet = false;
    for (const OpenTask& open : m_open)
    {
        if (!open.inFull)
            continue;
        showOpened(*open.task);
        if (m_style == Style::Lines && open.task->currentStep() > 0)
            showStep(*open.task);
    }
    return true;
}

bool ConsoleProgress::shows(const Task& task)
{
    const auto open = std::find_if(m_open.begin(), m_open.end(), [&task](const OpenTask& o) { return o.task == &task; });
    return open == m_open.end() || open->inFull || quietForASecond();
}

bool ConsoleProgress::showsStep(const Task& task)
{
    if (m_style == Style::Bars)
        return shows(task);
    // The first entry of m_open is the outermost task; without a positive step total it cannot end
    // the work this way.
    const bool endsTheWork = !m_open.empty() && m_open.front().task == &task && task.steps() > 0 &&
                             task.currentStep() >= task.steps();
    return endsTheWork || quietForASecond();
}

bool ConsoleProgress::quietForASecond() const
{
    return m_now() - m_lastLine >= std::chrono::seconds(1);
}

void ConsoleProgress::showOpened(const Task& task)
{
    if (m_style == Style::Lines)
        std::fprintf(m_stream, "%s\n",
                     String::printableLine(fmt::format("{} ({} steps)", task.description(), task.steps())).c_str());
    else
        drawBar(task);
    std::fflush(m_stream);
    m_lastLine = m_now();
}

void ConsoleProgress::showStep(const Task& task)
{
    if (m_style == Style::Lines)
        std::fprintf(m_stream, "%s\n",
                     String::printableLine(fmt::format("  {}: step {} of {}", task.description(), task.currentStep(),
                                                       task.steps()))
                         .c_str());
    else
        drawBar(task);
    std::fflush(m_stream);
    m_lastLine = m_now();
}

void ConsoleProgress::taskOpened(const Task& task)
{
    if (m_open.empty())
        m_nestedInFull = 0;
    // The outermost task is not counted; nested tasks 1 to 5 are shown in full and the sixth is
    // sampled, even if earlier ones have closed.
    const bool inFull = m_open.empty() || m_nestedInFull < nestedShownInFull;
    if (!m_open.empty() && inFull)
        ++m_nestedInFull;
    // Asked before the push: when this call ends the quiet period it prints the tasks in m_open,
    // and the new one would otherwise appear twice.
    const bool speaks = speaking();
    m_open.push_back({&task, inFull});
    if (speaks && shows(task))
        showOpened(task);
}

void ConsoleProgress::taskChanged(const Task& task)
{
    // Saved first because speaking() clears m_quiet when the period ends.
    const bool quietUntilNow = m_quiet;
    if (!speaking())
        return;
    // As lines, the end of the quiet period has just shown the step the task stands at.
    if (quietUntilNow && m_style == Style::Lines)
        return;
    if (showsStep(task))
        showStep(task);
}

void ConsoleProgress::taskClosed(const Task& task)
{
    std::erase_if(m_open, [&task](const OpenTask& open) { return open.task == &task; });
    if (m_style == Style::Bars && m_barOnLine == &task)
    {
        std::fputc('\n', m_stream);
        std::fflush(m_stream);
        // Drops the pointer to a closed task and lets the next bar start on the empty line.
        m_barOnLine = nullptr;
    }
}

void ConsoleProgress::drawBar(const Task& task)
{
    if (m_barOnLine == &task)
        std::fputc('\r', m_stream);
    else if (m_barOnLine)
        std::fputc('\n', m_stream);
    // "\033[K" clears what a longer text left at the end of the line.
    std::fprintf(m_stream, "%s\033[K", barText(task).c_str());
    m_barOnLine = &task;
}
}    // namespace Revududu
