#include "platform/hostapp/ConsoleProgress.h"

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
        description = description.substr(0, descriptionWidth - 3) + "...";
    if (task.steps() <= 0)
        return fmt::format("{:<{}} step {}", description, descriptionWidth, task.currentStep());
    const int step = std::clamp(task.currentStep(), 0, task.steps());
    const int filled = int(std::int64_t(step) * barWidth / task.steps());
    return fmt::format("{:<{}} [{}{}] {}/{}", description, descriptionWidth, std::string(std::size_t(filled), '#'),
                       std::string(std::size_t(barWidth - filled), '.'), task.currentStep(), task.steps());
}

const char* levelName(int level)
{
    switch (level)
    {
        case Log::Debug: return "debug";
        case Log::Info: return "info";
        case Log::Warning: return "warning";
        case Log::Error: return "error";
        default: return "log";
    }
}
}    // namespace

ConsoleProgress::ConsoleProgress(std::FILE* stream, Style style)
    : m_stream(stream)
    , m_style(style)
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
    m_barOnLine = nullptr;
    std::fprintf(m_stream, "[%s] %s: %s\n", levelName(message.level), message.category.c_str(), message.text.c_str());
    std::fflush(m_stream);
}

ConsoleProgress::Style ConsoleProgress::styleFor(std::FILE* stream)
{
    return isatty(fileno(stream)) ? Style::Bars : Style::Lines;
}

void ConsoleProgress::taskOpened(const Task& task)
{
    if (m_style == Style::Lines)
        std::fprintf(m_stream, "%s (%d steps)\n", task.description().c_str(), task.steps());
    else
        drawBar(task);
    std::fflush(m_stream);
}

void ConsoleProgress::taskChanged(const Task& task)
{
    if (m_style == Style::Lines)
        std::fprintf(m_stream, "  %s: step %d of %d\n", task.description().c_str(), task.currentStep(), task.steps());
    else
        drawBar(task);
    std::fflush(m_stream);
}

void ConsoleProgress::taskClosed(const Task& task)
{
    if (m_style == Style::Bars && m_barOnLine == &task)
    {
        std::fputc('\n', m_stream);
        std::fflush(m_stream);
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
