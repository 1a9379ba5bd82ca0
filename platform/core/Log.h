#pragma once

#include <string>
#include <string_view>

namespace Revududu::Log
{
/// Levels of the host's log: 1 debug, 2 info, 3 warning, 4 error.
enum Level : int
{
    Debug = 1,
    Info = 2,
    Warning = 3,
    Error = 4,
};

/// Messages below this level are dropped before any text is formatted: logLazily() tests it
/// first, so that a message nobody reads costs no formatting.
extern int g_globalLevel;

/// True when a message of this level and category would reach the sink: the level is at least
/// the global level and at least the threshold set for the category (if any).
bool isAccepted(int level, std::string_view category);

/// Sets (or, with a level of 0, clears) the threshold of one category.
void setCategoryLevel(std::string_view category, int level);

void log(int level, std::string_view category, std::string_view text, std::string_view file = "", int line = -1);

/// Logs an error in `category`: the one shorthand every file uses for its failures, in place of
/// a wrapper of its own around log().
inline void error(std::string_view category, std::string_view text)
{
    log(Error, category, text);
}

/// Logs a warning in `category`; see error().
inline void warning(std::string_view category, std::string_view text)
{
    log(Warning, category, text);
}

/// Logs the text that `text()` builds, building it only when the message would reach the sink:
/// formatting a message nobody reads costs more than the two checks.
template <class Text>
void logLazily(int level, std::string_view category, Text&& text)
{
    if (g_globalLevel <= level && isAccepted(level, category))
        log(level, category, text());
}

struct Message
{
    int level = 0;
    std::string category;
    std::string text;
};

/// Where accepted messages go. The default sink writes to standard error.
class Sink
{
public:
    virtual ~Sink() = default;
    virtual void write(const Message& message) = 0;
};

/// Installs a sink for the lifetime of the returned token's owner; see ScopedLogCapture.
void pushSink(Sink* sink);
void popSink(Sink* sink);
}    // namespace Revududu::Log
