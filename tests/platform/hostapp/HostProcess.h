#pragma once

// The stand-in host run as a user runs it, and what it leaves on disk. RIVIZED_HOST names the
// host's program.
#include "platform/core/ByteBuffer.h"
#include "platform/core/Directory.h"
#include "platform/core/Path.h"
#include "platform/core/TemporaryDirectory.h"
#include "tests/platform/hostapp/EditedArchives.h"
#include "tests/support/ExternalTool.h"
#include "tests/support/OtherUser.h"

#include <unistd.h>

#include <fstream>
#include <iterator>
#include <sstream>
#include <string>
#include <utility>
#include <vector>

namespace Revududu::Testing
{
/// The host's exit code and all it wrote on standard error, given the arguments (quoted for the
/// shell); `prefix` goes before the host's program in the shell command (variables of its
/// environment, a program it runs under).
inline ToolRun hostRun(const std::string& arguments, const std::string& prefix = "")
{
    return runTool("(" + prefix + shellQuoted(RIVIZED_HOST) + " " + arguments + " 2>&1 >/dev/null)");
}

/// The same for the host run by another user, in a child process that drops to the user's ids.
inline ToolRun hostRunAs(const OtherUser& user, const std::string& arguments)
{
    const std::string command = shellQuoted(RIVIZED_HOST) + " " + arguments + " >/dev/null";
    return runInChild(&user, [&command] {
        ::execl("/bin/sh", "sh", "-c", command.c_str(), static_cast<char*>(nullptr));
        return 127;
    });
}

/// The host's exit code and the last line it wrote on standard error, given the arguments
/// (quoted for the shell).
inline std::pair<int, std::string> runHost(const std::string& arguments)
{
    const ToolRun run = hostRun(arguments);
    std::string output = run.output;
    while (!output.empty() && output.back() == '\n')
        output.pop_back();
    return {run.exitCode, output.substr(output.rfind('\n') + 1)};
}

/// The lines of what a program wrote.
inline std::vector<std::string> linesOf(const std::string& output)
{
    std::vector<std::string> lines;
    std::istringstream stream(output);
    for (std::string line; std::getline(stream, line);)
        lines.push_back(line);
    return lines;
}

/// The host's exit code and every line it wrote on standard error.
inline std::pair<int, std::vector<std::string>> hostLines(const std::string& arguments)
{
    const ToolRun run = hostRun(arguments);
    return {run.exitCode, linesOf(run.output)};
}

inline void writeFile(const std::string& path, const ByteBuffer& bytes)
{
    std::ofstream(path, std::ios::binary).write(reinterpret_cast<const char*>(bytes.data()), std::streamsize(bytes.size()));
}

inline ByteBuffer readFile(const std::string& path)
{
    std::ifstream in(path, std::ios::binary);
    return ByteBuffer(std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>());
}

/// The sample spine as the host saves it: what it writes, it writes again the same.
inline ByteBuffer savedSpine(const Filesystem::TemporaryDirectory& folder)
{
    const std::string path = (folder.path() / "saved-spine.brx").string();
    EXPECT_EQ(runHost(shellQuoted(RIVIZED_SAMPLE_SPINE) + " --save " + shellQuoted(path)).first, 0);
    return readFile(path);
}

/// The names in the folder, by name.
inline std::vector<std::string> namesIn(const Filesystem::Path& folder)
{
    std::vector<std::string> names;
    for (const Filesystem::Path& entry : Filesystem::Directory(folder).scan())
        names.push_back(entry.filename());
    return names;
}
}    // namespace Revududu::Testing
