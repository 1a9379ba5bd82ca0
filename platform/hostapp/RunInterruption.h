#pragma once

#include <string>

namespace Revududu
{
/// Lets a user stop a run or a save with Ctrl-C (SIGINT) or SIGTERM. While one that asks lives
/// (around an algorithm's compute), the first signal asks the run to stop: requested() turns
/// true, the host's progress sink answers so to every cancellation poll, and an algorithm that
/// polls returns. One that has not returned half a second later, or a second signal, ends the
/// process on the spot with the line on standard error and exitCode(). When the run returns in
/// time, the host writes the line itself (writeLine) and exits so, without saving: saving comes
/// after the run, so the --save target keeps its old content either way.
///
/// While one that ends at once lives (around a save), the signal ends the process on the spot
/// so, after removing the files being written (Filesystem::removeUnfinishedFiles): the file a
/// save replaces keeps its old content and nothing is left beside it. Outside their life the
/// signals do what they did before.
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

    /// `line` is what the host says when interrupted (without the newline).
    explicit RunInterruption(const std::string& line, Ending ending = Ending::AfterAsking);
    ~RunInterruption();
    RunInterruption(const RunInterruption&) = delete;
    RunInterruption& operator=(const RunInterruption&) = delete;

    /// Whether a signal came while one lived; stays true.
    static bool requested();
    /// What a shell gives a process that the first signal ended: 130 after SIGINT, 143 after
    /// SIGTERM.
    static int exitCode();
    /// Writes the line on standard error, unless it was written already.
    static void writeLine();
};
}    // namespace Revududu
