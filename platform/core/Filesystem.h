#pragma once

#include "platform/core/ByteBuffer.h"
#include "platform/core/Path.h"

#include <functional>
#include <iosfwd>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

namespace Revududu::Filesystem
{
/// Creates the directory and every missing parent; true when it exists as a directory
/// afterwards.
bool createDirectories(const Path& path);

/// The file that writing to `path` writes: `path` itself, or, when it is a symbolic link, the
/// file that its chain of links ends at (which need not exist). "" with errno set when the
/// chain does not end (ELOOP).
std::string resolveLinks(const Path& path);

/// Why the file at `path` (its links resolved) cannot be replaced without harm, or none: a
/// file with another hard link would be split from it, the other names keeping the old
/// content.
std::optional<std::string> replacementRefusal(const Path& path);
/// The one line that refuses a save to `path` for replacementRefusal()'s reason
/// ("cannot save <path>: it is one of 2 hard links …"), or none: every writer that replaces a
/// file the user named says it alike.
std::optional<std::string> saveRefusal(const Path& path);

/// Makes an empty file of a short name nobody has beside `path`, for writing what then replaces
/// it, and returns its path; "" with errno set when none can be made. The name does not grow
/// with the target's, so that a target of the longest name the file system takes gets one too.
/// It has the mode of the file at `path`, and its owner and group where the process may set
/// them (else the group has no access), so that the replacement is no more readable than what
/// it replaces; without such a file it has a new file's mode (the umask applies).
std::string createTemporarySibling(const Path& path);

/// Makes what `write` writes the file's new content. It goes to a file of a short unique name
/// beside it first, which then replaces it, so that a file already there stays whole when
/// `write` returns false or throws, or writing fails, and nothing half-written is left behind;
/// any name the file system takes can be a target. The replacement keeps what
/// createTemporarySibling() keeps of the file; a symbolic link stays, and the file it leads to
/// (resolveLinks()) is replaced. A file that replacementRefusal() refuses is not written
/// (EMLINK). While the file is written, an interruption of the process that calls
/// removeUnfinishedFiles() removes it. On failure errno holds the system's reason (EIO when it
/// gave none).
///
/// With RIVIZED_SAVE_PAUSE_SECONDS=<n> in the environment, every new content waits that long,
/// written, before it takes the file's place: tests interrupt a save there.
bool replaceFileContent(const Path& path, const std::function<bool(std::ostream&)>& write);
/// The same for content given as parts, written one after the other.
bool replaceFileContent(const Path& path, const std::vector<ByteBufferView>& parts);

/// The name with every byte outside the portable file-name characters (A–Z, a–z, 0–9, ".",
/// "_" and "-") replaced by `replacement`, so that it names a file on every file system.
std::string makePortableFilename(std::string_view name, char replacement = '_');
}    // namespace Revududu::Filesystem
