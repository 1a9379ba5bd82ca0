#pragma once

// The other people who share a folder with the user who runs the tests, acted by a forked child
// process that drops to their ids, as only a process that may change its ids (root) can.
#include "tests/support/ExternalTool.h"

#include <grp.h>
#include <sys/types.h>
#include <sys/wait.h>
#include <unistd.h>

#include <cstdio>
#include <functional>
#include <string>
#include <vector>

namespace Revududu::Testing
{
/// A user by its ids: its own, its group's and the other groups it is a member of.
struct OtherUser
{
    uid_t user;
    gid_t group;
    std::vector<gid_t> otherGroups;
};

/// Why the tests cannot act as other users, for a skipped test; empty when they can.
inline std::string whyNoOtherUsers()
{
    return ::geteuid() == 0 ? std::string() : "needs root, to drop to other users' ids in a child process";
}

/// Makes the calling process the user: its other groups first, then its group, then the user,
/// as only root may change them. False when one cannot be set. Async-signal-safe, for a child
/// forked by a process that may have threads.
inline bool becomeUser(const OtherUser& user)
{
    return ::setgroups(user.otherGroups.size(), user.otherGroups.data()) == 0 &&
           ::setresgid(user.group, user.group, user.group) == 0 && ::setresuid(user.user, user.user, user.user) == 0;
}

/// Runs `what` in a forked child process, as `user` where one is given: its exit code is what
/// `what` returns (126 when the child cannot become the user, -1 when it ends otherwise), its
/// output what it writes on standard output and standard error.
inline ToolRun runInChild(const OtherUser* user, const std::function<int()>& what)
{
    ToolRun run;
    int output[2];
    if (::pipe(output) != 0)
        return run;
    std::fflush(nullptr);
    const pid_t child = ::fork();
    if (child == 0)
    {
        ::dup2(output[1], STDOUT_FILENO);
        ::dup2(output[1], STDERR_FILENO);
        ::close(output[0]);
        ::close(output[1]);
        const int exitCode = !user || becomeUser(*user) ? what() : 126;
        std::fflush(nullptr);
        ::_exit(exitCode);
    }
    ::close(output[1]);
    char chunk[4096];
    for (ssize_t n; child > 0 && (n = ::read(output[0], chunk, sizeof chunk)) > 0;)
        run.output.append(chunk, std::size_t(n));
    ::close(output[0]);
    int status = 0;
    if (child > 0 && ::waitpid(child, &status, 0) == child && WIFEXITED(status))
        run.exitCode = WEXITSTATUS(status);
    return run;
}
}    // namespace Revududu::Testing
