#pragma once

#include "tests/support/SystemPython.h"

#include <gtest/gtest.h>

#include <array>
#include <cstdio>
#include <cstdlib>
#include <string>

namespace Revududu::Testing
{
/// What a command printed on standard output, and its exit status.
struct ToolRun
{
    int exitCode = -1;
    std::string output;
};

/// The text as one word of a shell command.
inline std::string shellQuoted(const std::string& text)
{
    std::string quoted = "'";
    for (char c : text)
        quoted += c == '\'' ? std::string("'\\''") : std::string(1, c);
    return quoted + "'";
}

inline ToolRun runTool(const std::string& command)
{
    ToolRun run;
    FILE* pipe = ::popen((command + " 2>&1").c_str(), "r");
    if (!pipe)
        return run;
    std::array<char, 4096> chunk;
    while (std::size_t n = std::fread(chunk.data(), 1, chunk.size(), pipe))
        run.output.append(chunk.data(), n);
    const int status = ::pclose(pipe);
    run.exitCode = WIFEXITED(status) ? WEXITSTATUS(status) : -1;
    return run;
}

/// Whether a tool that a check needs is here: `probe` is a command that succeeds when it is.
/// In continuous integration (CI=true) a missing tool is a failure, never a reason to skip.
inline bool toolAvailable(const std::string& probe)
{
    return runTool(probe).exitCode == 0;
}

inline bool inContinuousIntegration()
{
    const char* ci = std::getenv("CI");
    return ci && std::string(ci) == "true";
}
}    // namespace Revududu::Testing

/// Skips the test when the tool is missing, except under CI=true, where the test fails.
#define RIVIZED_REQUIRE_TOOL(probe, what)                                                                           \
    do                                                                                                              \
    {                                                                                                               \
        if (!::Revududu::Testing::toolAvailable(probe))                                                            \
        {                                                                                                           \
            if (::Revududu::Testing::inContinuousIntegration())                                                    \
                FAIL() << what << " is missing (tools/install-deps installs it)";                                  \
            GTEST_SKIP() << what << " is missing (tools/install-deps installs it)";                                \
        }                                                                                                           \
    } while (false)
