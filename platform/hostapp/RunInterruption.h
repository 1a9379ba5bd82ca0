#pragma once

#include <string>

namespace Revududu
{
/// Lets a user stop a run, an open or a save with Ctrl-C (SIGINT) or SIGTERM, and leaves nothing
/// behind whatever signal ends the process. While one that asks lives (around an algorithm's
/// compute), the first SIGINT or SIGTERM asks the run to stop: requested() turns true, the
/// host's progress sink answers so to every cancellation poll, and an algorithm that polls
/// returns. One that has not returned half a second later, or a second signal, ends the process
/// on the spot with the line on standard error and exitCode(). When the run returns in time, the
/// host writes the line itself (writeLine) and exits so, without saving: saving comes after the
/// run, so the --save target keeps its old content either way.
///
/// While one that ends at once lives (around an open or a save), SIGINT or SIGTERM ends the
/// process on the spot so, after removing what is being written
/// (Filesystem::removeUnfinishedFiles): the file a save replaces keeps its old content and
/// nothing is left beside it, and an archive being opened leaves nothing of its extraction. A
/// save caught while it writes its new content into the old file leaves that content, whole,
/// beside it, and the line says where instead (Filesystem::keptFileNote). A save caught once it
/// has replaced its target (Filesystem::replacedTargets) says the line given for that.
///
/// While either lives, every other signal that comes from outside the process and whose action
/// is still the default one, which ends the process (SIGHUP, SIGQUIT, SIGPIPE, SIGUSR1, the
/// real-time signals, ...), removes what is being written likewise, writes the line and then
/// ends the process as it would have, so that its parent sees that signal as the cause. A
/// signal that the process ignores (SIGHUP under nohup, SIGINT under `trap '' INT` or in a
/// script's background job, SIGTERM as well) keeps its action, and so does one other than
/// SIGINT and SIGTERM that someone else handles (a profiler's). Faults the process raises
/// itself (SIGSEGV, SIGBUS, SIGFPE, SIGILL, SIGABRT, SIGTRAP, SIGSYS) are left to the system,
/// the debuggers and the sanitizers: after one, the process's own state, the table of what is
/// being written included, is no longer to be trusted. Outside their life the signals do what
/// they did before.
///
/// One at a time, on the host's main thread.
class RunInterruption
{
public:
    enum class Ending
    {
        AfterAsking,
        AtOnce,
    };

    /// `line` is what the host says when interrupted (without the newline); `lineOnceReplaced`,
    /// where given, what it says instead once a save has replaced its target since.
    explicit RunInterruption(const std::string& line, Ending ending = Ending::AfterAsking,
                             const std::string& lineOnceReplaced = {});
    ~RunInterruption();
    RunInterruption(const RunInterruption&) = delete;
    RunInterruption& operator=(const RunInterruption&) = delete;

    /// Whether SIGINT or SIGTERM came while one lived; stays true.
    static bool requested();
    /// What a shell gives a process that the first signal ended: 130 after SIGINT, 143 after
    /// SIGTERM.
    static int exitCode();
    /// Writes the line on standard error, unless it was written already.
    static void writeLine();
};
}    // namespace Revududu
