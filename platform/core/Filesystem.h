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
class UnfinishedFile;

/// Creates the directory and every missing parent; true when it exists as a directory
/// afterwards.
bool createDirectories(const Path& path);

/// The file that writing to `path` writes: `path` itself, or, when it is a symbolic link, the
/// file that its chain of links ends at (which need not exist). "" with errno set when the
/// chain does not end (ELOOP).
std::string resolveLinks(const Path& path);

/// Why the file at `path` (its links resolved) cannot be replaced without harm, or none: only
/// a regular file, or a name where nothing is, may be replaced (a new file in the place of a
/// device or a FIFO would take the name from what the system or a reader expects there), and a
/// file with another hard link would be split from it, the other names keeping the old content.
std::optional<std::string> replacementRefusal(const Path& path);
/// The one line that refuses a save to `path` for replacementRefusal()'s reason
/// ("cannot save <path>: it is one of 2 hard links …"), or none: every writer that replaces a
/// file the user named says it alike.
std::optional<std::string> saveRefusal(const Path& path);

/// 16 hex digits that no other call in the process gives, and that no other process is likely
/// to give: the part of a new file's name that makes it one nobody has.
std::string uniqueNamePart();

/// Makes a new entry in `folder` named `prefix`, uniqueNamePart() and `suffix` with `make`
/// (true when it made it; else errno says why), trying other names while one is taken, a
/// bounded number of times; returns its path, or "" with errno set when none can be made.
/// `unfinished`, if given, tracks the name from before the entry is made, so that an
/// interruption finds it whenever it is there, and until it is untracked.
std::string createUniquelyNamed(const Path& folder, const std::string& prefix, const std::string& suffix,
                                UnfinishedFile* unfinished, const std::function<bool(const char*)>& make);

/// Makes an empty file of a short name nobody has beside `path`, for writing what then replaces
/// it, and returns its path; "" with errno set when none can be made. The name does not grow
/// with the target's, so that a target of the longest name the file system takes gets one too.
/// It has the mode of the file at `path`, and its owner and group where the process may set
/// them (else the group has no access, and a set-user-ID or set-group-ID bit of the owner or
/// group not kept is left out), so that the replacement is no more readable than what it
/// replaces; without such a file it has a new file's mode (the umask applies).
std::string createTemporarySibling(const Path& path);

/// Makes what `write` writes the file's new content. It goes to a file of a short unique name
/// beside it first, which then replaces it, so that a file already there stays whole when
/// `write` returns false or throws, or writing fails, and nothing half-written is left behind;
/// any name the file system takes can be a target. The replacement keeps what
/// createTemporarySibling() keeps of the file, and its extended attributes (its access ACL
/// among them) and nothing else: attributes that the folder gives a new file and the old one
/// lacked (an inherited ACL) are taken away. What of the owner, the group, the mode's bits and
/// the attributes the process may not set is named in one warning (category "Filesystem"), and
/// the file is replaced all the same. A symbolic link stays, and the file it leads to
/// (resolveLinks()) is replaced. A file that replacementRefusal() refuses is not written
/// (EMLINK for another hard link, EISDIR for a folder, EPERM for anything else that is no
/// regular file). While the file is written, an interruption of the process that calls
/// removeUnfinishedFiles() removes it. On failure errno holds the system's reason (EIO when it
/// gave none).
///
/// With RIVIZED_SAVE_PAUSE_SECONDS=<n> in the environment, every new content waits that long,
/// written, before it takes the file's place: tests interrupt a save there.
bool replaceFileContent(const Path& path, const std::function<bool(std::ostream&)>& write);
/// The same for content given as parts, written one after the other.
bool replaceFileContent(const Path& path, const std::vector<ByteBufferView>& parts);

/// Waits as many seconds as the environment variable gives (not at all without it): the
/// points at which tests interrupt a save (RIVIZED_SAVE_PAUSE_SECONDS) or an open.
void pauseWhenAsked(const char* variable);

/// The name with every byte outside the portable file-name characters (A–Z, a–z, 0–9, ".",
/// "_" and "-") replaced by `replacement`, so that it names a file on every file system.
std::string makePortableFilename(std::string_view name, char replacement = '_');
}    // namespace Revududu::Filesystem
