/*
 * Filters messages by level and writes the accepted ones. log() asks isAccepted(), then hands the
 * message to the sink pushed last, or to standard error when there is none. Category thresholds
 * and sinks share one mutex; the global level is read without it.
 */
#include "platform/core/Log.h"

#include "platform/core/LogLine.h"
#include "platform/core/String.h"

#include <fmt/format.h>

#include <cstdio>
#include <map>
#include <mutex>
#include <vector>

namespace Revududu::Log
{
int g_globalLevel = Info;

namespace
{
struct State
{
    std::mutex mutex;
    std::map<std::string, int, std::less<>> categoryLevels;
    std::vector<Sink*> sinks;
};

State& state()
{
    static State s;
    return s;
}

const char* levelName(int level)
{
    switch (level)
    {
        case Debug: return "debug";
        case Info: return "info";
        case Warning: return "warning";
        case Error: return "error";
        default: return "log";
    }
}
}    // namespace

bool isAccepted(int level, std::string_view category)
{
    // A category can only tighten the global level: with that at 2, a category set to 1 still
    // drops debug messages, while one set to 4 also drops warnings (3 < 4).
    if (level < g_globalLevel)
        return false;
    State& s = state();
    std::lock_guard lock(s.mutex);
    auto it = s.categoryLevels.find(category);
    return it == s.categoryLevels.end() || level >= it->second;
}

void setCategoryLevel(std::string_view category, int level)
{
    State& s = state();
    std::lock_guard lock(s.mutex);
    if (level <= 0)
    {
        auto it = s.categoryLevels.find(category);
        if (it != s.categoryLevels.end())
            s.categoryLevels.erase(it);
    }
    else
        s.categoryLevels[std::string(category)] = level;
}

void log(int level, std::string_view category, std::string_view text, std::string_view file, int line)
{
    if (!isAccepted(level, category))
        return;
    Message message{level, std::string(category), std::string(text)};
    State& s = state();
    // Taken only after isAccepted() has released it, as the mutex is not recursive. It stays held
    // during write(), so a sink must not call back into functions that lock it.
    std::lock_guard lock(s.mutex);
    if (!s.sinks.empty())
    {
        s.sinks.back()->write(message);
        return;
    }
    if (!file.empty())
        message.text += fmt::format(" ({}:{})", file, line);
    std::fprintf(stderr, "%s\n", lineOf(message).c_str());
}

std::string lineOf(const Message& message)
{
    // One short line per message, whatever a name read from a file holds: a NUL would end it
    // early, a line break split it, an escape sequence act on the terminal and a name of
    // megabytes fill the screen.
    return String::printableLine(fmt::format("[{}] {}: {}", levelName(message.level), message.category, message.text));
}

void pushSink(Sink* sink)
{
    State& s = state();
    std::lock_guard lock(s.mutex);
    s.sinks.push_back(sink);
}

void popSink(Sink* sink)
{
    State& s = state();
    std::lock_guard lock(s.mutex);
    // Removes every entry of this sink, wherever it stands in the list.
    std::erase(s.sinks, sink);
}
}    // namespace Revududu::Log
