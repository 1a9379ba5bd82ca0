#pragma once

// Python's zipfile as an oracle of what an archive holds: what it lists and reads of an archive,
// asked of one interpreter that reads archive after archive. Free of GoogleTest, for the fuzz
// harnesses.
#include "platform/core/NotCopyable.h"

#include <fmt/format.h>

#include <spawn.h>
#include <sys/wait.h>
#include <unistd.h>

#include <cstdint>
#include <cstdio>
#include <optional>
#include <string>
#include <vector>

extern char** environ;

namespace Revududu::Testing
{
/// One entry of an archive as a reader lists it.
struct ListedEntry
{
    std::string name;
    std::string content;
    bool operator==(const ListedEntry&) const = default;
};

/// Python's zipfile (of the interpreter Debian's Python packages install for), started once and
/// asked for one archive after another, as starting it takes longer than it takes to read one.
class ZipfileReader : Utils::NotCopyable
{
public:
    ZipfileReader()
    {
        // Each request is "entries" or "names" and the archive's path in hexadecimal; each answer
        // a line per entry, its name and content (or nothing) in hexadecimal, then "end", or
        // "refused <why>" first when zipfile refuses the archive.
        static constexpr const char* script = R"(import sys, zipfile
for line in sys.stdin:
    what, path = line.split()
    try:
        with zipfile.ZipFile(bytes.fromhex(path).decode("utf-8", "surrogateescape")) as z:
            for info in z.infolist():
                content = z.read(info) if what == "entries" else b""
                print(info.filename.encode("utf-8", "surrogateescape").hex(), content.hex())
    except Exception as e:
        print("refused", type(e).__name__, str(e).replace("\n", " "))
    print("end", flush=True)
)";
        int toChild[2];
        int fromChild[2];
        if (::pipe(toChild) != 0)
            return;
        if (::pipe(fromChild) != 0)
        {
            ::close(toChild[0]);
            ::close(toChild[1]);
            return;
        }
        posix_spawn_file_actions_t actions;
        posix_spawn_file_actions_init(&actions);
        posix_spawn_file_actions_adddup2(&actions, toChild[0], STDIN_FILENO);
        posix_spawn_file_actions_adddup2(&actions, fromChild[1], STDOUT_FILENO);
        for (const int descriptor : {toChild[0], toChild[1], fromChild[0], fromChild[1]})
            posix_spawn_file_actions_addclose(&actions, descriptor);
        char python[] = "/usr/bin/python3";
        char option[] = "-c";
        std::string code = script;
        char* arguments[] = {python, option, code.data(), nullptr};
        const bool started = ::posix_spawn(&m_child, python, &actions, nullptr, arguments, environ) == 0;
        posix_spawn_file_actions_destroy(&actions);
        ::close(toChild[0]);
        ::close(fromChild[1]);
        m_requests = ::fdopen(toChild[1], "w");
        m_answers = ::fdopen(fromChild[0], "r");
        if (!started)
            m_child = -1;
    }
    ~ZipfileReader()
    {
        if (m_requests)
            std::fclose(m_requests);
        if (m_answers)
            std::fclose(m_answers);
        if (m_child > 0)
            ::waitpid(m_child, nullptr, 0);
    }

    /// Whether zipfile runs and answers.
    bool isRunning() const { return m_child > 0 && m_requests && m_answers; }

    /// The entries of the archive as zipfile lists and reads them, in archive order (their
    /// contents empty unless `withContents`); none when it refuses the archive, `why` then saying
    /// why.
    std::optional<std::vector<ListedEntry>> read(const std::string& archive, std::string& why, bool withContents = true)
    {
        if (!isRunning())
        {
            why = "Python's zipfile does not run";
            return std::nullopt;
        }
        std::fprintf(m_requests, "%s %s\n", withContents ? "entries" : "names", hex(archive).c_str());
        std::fflush(m_requests);
        std::vector<ListedEntry> entries;
        bool refused = false;
        for (std::string line; readLine(line) && line != "end";)
        {
            if (line.starts_with("refused "))
            {
                refused = true;
                why = line.substr(8);
                continue;
            }
            const std::size_t space = line.find(' ');
            entries.push_back({unhex(line.substr(0, space)), unhex(line.substr(space + 1))});
        }
        if (refused)
            return std::nullopt;
        return entries;
    }

private:
    static std::string hex(const std::string& bytes)
    {
        std::string text;
        for (const char c : bytes)
            text += fmt::format("{:02x}", std::uint8_t(c));
        return text;
    }
    static std::string unhex(const std::string& text)
    {
        std::string bytes;
        for (std::size_t i = 0; i + 1 < text.size(); i += 2)
            bytes += char(std::stoi(text.substr(i, 2), nullptr, 16));
        return bytes;
    }
    bool readLine(std::string& line)
    {
        line.clear();
        for (int c; (c = std::fgetc(m_answers)) != EOF;)
        {
            if (c == '\n')
                return true;
            line += char(c);
        }
        return false;
    }

    pid_t m_child = -1;
    std::FILE* m_requests = nullptr;
    std::FILE* m_answers = nullptr;
};

}    // namespace Revududu::Testing
