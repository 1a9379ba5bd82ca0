#pragma once

// A Python program started once and asked one question after another, a line each, as starting
// the interpreter takes longer than answering: the oracles of what Python's zipfile and json read
// of archive after archive. Free of GoogleTest, for the fuzz harnesses.
#include "platform/core/NotCopyable.h"
#include "tests/support/SystemPython.h"

#include <fmt/format.h>

#include <pthread.h>
#include <signal.h>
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
/// The interpreter Debian's Python packages install for, running `arguments` ("-c" and a program,
/// or a script and its options), which reads a question a line from its input and answers it in
/// lines ending with a line "end".
class PythonServer : Utils::NotCopyable
{
public:
    explicit PythonServer(std::vector<std::string> arguments)
    {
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
        std::string python = systemPython;
        std::vector<char*> argv = {python.data()};
        for (std::string& argument : arguments)
            argv.push_back(argument.data());
        argv.push_back(nullptr);
        const bool started = ::posix_spawn(&m_child, python.c_str(), &actions, nullptr, argv.data(), environ) == 0;
        posix_spawn_file_actions_destroy(&actions);
        ::close(toChild[0]);
        ::close(fromChild[1]);
        m_requests = ::fdopen(toChild[1], "w");
        m_answers = ::fdopen(fromChild[0], "r");
        if (!started)
            m_child = -1;
    }
    ~PythonServer()
    {
        if (m_requests)
            std::fclose(m_requests);
        if (m_answers)
            std::fclose(m_answers);
        if (m_child > 0)
            ::waitpid(m_child, nullptr, 0);
    }

    /// Whether the program runs and answers.
    bool isRunning() const { return m_child > 0 && m_requests && m_answers; }

    /// The lines answering `question` (a line), "end" left out; none when the program does not
    /// answer.
    std::optional<std::vector<std::string>> ask(const std::string& question)
    {
        if (!isRunning())
            return std::nullopt;
        if (!send(question + "\n"))
            return std::nullopt;
        std::vector<std::string> answer;
        for (std::string line;;)
        {
            if (!readLine(line))
                return std::nullopt;
            if (line == "end")
                return answer;
            answer.push_back(line);
        }
    }

    /// Bytes as hexadecimal digits, and back: how names and contents pass, a line each.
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

private:
    /// Whether the text reached the program: one that has ended takes none, and writing to it
    /// must not raise SIGPIPE, which would end this process without a word.
    bool send(const std::string& text)
    {
        sigset_t pipeSignal;
        sigemptyset(&pipeSignal);
        sigaddset(&pipeSignal, SIGPIPE);
        sigset_t before;
        ::pthread_sigmask(SIG_BLOCK, &pipeSignal, &before);
        const bool sent = std::fwrite(text.data(), 1, text.size(), m_requests) == text.size() &&
                          std::fflush(m_requests) == 0;
        // Take the signal the write raised while blocked, so that it does not arrive once unblocked.
        const timespec now{};
        while (!sent && ::sigtimedwait(&pipeSignal, nullptr, &now) == SIGPIPE)
        {
        }
        ::pthread_sigmask(SIG_SETMASK, &before, nullptr);
        return sent;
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
