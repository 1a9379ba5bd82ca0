#pragma once

// How memory running out is answered shows under an address-space limit, in a child process so
// that the limit binds nothing else. The limit counts what the process has mapped already (its
// libraries, the test framework, the sanitizers' shadow), so it is set beyond that.
#include <sys/resource.h>
#include <sys/wait.h>
#include <unistd.h>

#include <cstdint>
#include <fstream>
#include <functional>
#include <string>

namespace Revududu::Testing
{
/// Limits the calling process's address space to what it maps now and `extraBytes` beside.
inline void limitAddressSpaceBeyondMappings(std::uint64_t extraBytes)
{
    double mapped = 0.0;
    std::ifstream("/proc/self/statm") >> mapped;
    const rlimit limit{rlim_t(mapped * double(sysconf(_SC_PAGESIZE))) + rlim_t(extraBytes), RLIM_INFINITY};
    setrlimit(RLIMIT_AS, &limit);
}

/// What `work` answers in a child process whose address space is limited to what it maps and
/// `extraBytes` beside; empty when the child could not answer.
inline std::string answerUnderAddressSpaceLimit(std::uint64_t extraBytes, const std::function<std::string()>& work)
{
    int answer[2];
    if (pipe(answer) != 0)
        return {};
    const pid_t child = fork();
    if (child == 0)
    {
        limitAddressSpaceBeyondMappings(extraBytes);
        const std::string text = work();
        _exit(write(answer[1], text.data(), text.size()) == ssize_t(text.size()) ? 0 : 1);
    }
    close(answer[1]);
    std::string text;
    char buffer[4096];
    for (ssize_t n; child > 0 && (n = read(answer[0], buffer, sizeof buffer)) > 0;)
        text.append(buffer, std::size_t(n));
    close(answer[0]);
    if (child > 0)
        waitpid(child, nullptr, 0);
    return text;
}
}    // namespace Revududu::Testing
