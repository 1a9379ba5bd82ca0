#pragma once

#include <string>

namespace Revududu
{
/// Lets a user stop a run with Ctrl-C. While one lives (around an algorithm's compute), the
/// first SIGINT asks the run to stop: requested() turns true, the host's progress sink answers
/// so to every cancellation poll, and an algorithm that polls returns. One that has not
/// returned half a second later, or a second SIGINT, ends the process on the spot with the
/// line on standard error and exitCode. When the run returns in time, the host writes the line
/// itself (writeLine) and exits so, without saving: saving comes after the run, so the --save
/// target keeps its old content either way. Outside its life SIGINT does what it did before.
///
/// One at a time, on the host's main thread.
class RunInterruption
{
public:
    static constexpr int exitCode = 130;

    /// `line` is what the host says when the run is interrupted (without the newline).
    explicit RunInterruption(const std::string& line);
    ~RunInterruption();
    RunInterruption(const RunInterruption&) = delete;
    RunInterruption& operator=(const RunInterruption&) = delete;

    /// Whether a SIGINT came while one lived; stays true.
    static bool requested();
    /// Writes the line on standard error, unless it was written already.
    static void writeLine();
};
}    // namespace Revududu
