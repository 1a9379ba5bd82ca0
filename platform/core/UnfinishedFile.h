#pragma once

#include "platform/core/NotCopyable.h"

#include <cstddef>
#include <cstdint>
#include <string>

namespace Revududu::Filesystem
{
/// A file being written, or a folder of files being written, that must not outlive an
/// interruption of the process: while it is tracked, removeUnfinishedFiles() removes it (a
/// folder with everything in it), and a handler of a signal that ends the process may call that.
/// Tracking ends when the file is done with (renamed into place or removed), or when the tracker
/// goes.
///
/// Track the name before the file is made, so that no moment leaves it made and untracked. A
/// fixed number of files can be tracked at once, by any threads.
class UnfinishedFile : Utils::NotCopyable
{
public:
    UnfinishedFile() = default;
    ~UnfinishedFile() { untrack(); }

    /// Tracks the file of that name instead of the one tracked so far; false, tracking nothing,
    /// when the name is longer than a path can be or as many files are tracked as can be.
    bool track(const std::string& path);
    /// The same for the file of that name in the folder open as `folder`, which is found however
    /// it has been moved meanwhile; the folder stays open while the file is tracked.
    bool track(int folder, const std::string& name);
    /// Stops tracking the file; it stays as it is.
    void untrack();
    /// Leaves the file to an interruption from now on, as it holds what is nowhere else any more:
    /// keptFileNote() gives `note`, which says where it is, until tracking ends.
    void keep(const std::string& note);

    /// Marks the file as about to take its target's place by a rename: an interruption from now
    /// on removes it if it is still there, and counts the target replaced (replacedTargets())
    /// when the rename took it first. The file system decides which came first, so that no
    /// moment of the rename leaves the count wrong.
    void beginReplacing();
    /// Ends beginReplacing(): `replaced` when the rename succeeded, which counts the target
    /// replaced and ends tracking; else the file is tracked as before.
    void endReplacing(bool replaced);
    /// Says that the target, written into (keep()), now holds the whole new content: counts it
    /// replaced, and leaves the file to the removal of an interruption again, without its note.
    void targetWhole();

private:
    int m_slot = -1;
};

/// Removes every tracked file and folder (removeTree()) but those kept; tracking them stops for
/// good. Async-signal-safe.
void removeUnfinishedFiles();
/// How many bytes the line that gives keptFileNote() may put before it.
constexpr std::size_t keptNotePrefixRoom = 32;
/// The note of a tracked file that an interruption leaves (UnfinishedFile::keep()), one line
/// without its end that leaves keptNotePrefixRoom bytes of a line's length (String::
/// printableLine()) to its prefix, or null when none is kept. Async-signal-safe.
const char* keptFileNote();
/// A number that grows whenever one of the process's saves has replaced its target whole
/// (UnfinishedFile::endReplacing(), targetWhole()): what an interruption compares with the
/// number when a save began, to say whether its target still holds its old content.
/// Async-signal-safe.
std::uint64_t replacedTargets();
}    // namespace Revududu::Filesystem
