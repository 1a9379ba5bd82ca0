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

/// Makes a new entry named `prefix`, uniqueNamePart() and `suffix` in the folder open as
/// `folder` (AT_FDCWD for the current one, where `prefix` may begin with a folder's path) with
/// `make`, given that name (true when it made it; else errno says why), trying other names while
/// one is taken, a bounded number of times; returns the name, or "" with errno set when none can
/// be made. `unfinished`, if given, tracks the name in the folder from before the entry is made,
/// so that an interruption finds it whenever it is there, and until it is untracked.
std::string createUniquelyNamed(int folder, const std::string& prefix, const std::string& suffix,
                                UnfinishedFile* unfinished, const std::function<bool(const char*)>& make);

/// Makes what `write` writes the file's new content. It goes to a file of a short unique name
/// beside it first (".rivized-<16 hex digits>.partial", readable and writable by the process's
/// user alone until it is whole), so that a file already there stays whole when `write` returns
/// false or throws, or writing fails, and nothing half-written is left behind; any name the
/// file system takes can be a target. The file's folder is held open from the start, so that
/// the save goes on in it however it is moved meanwhile.
///
/// Where the process may give the new file the old one's owner and group, it then replaces the
/// old one, keeping its whole mode and its extended attributes (its access ACL among them) and
/// nothing else: attributes that the folder gives a new file and the old one lacked (an
/// inherited ACL) are taken away. Where it may not (a save by another user than the owner, or by
/// the owner outside the file's group), the whole new content is written into the old file
/// instead, as `cp` onto an existing file does, so that its owner, group, mode, ACL and links
/// stay; a file the process may not write into is refused before anything is written (EACCES).
/// What of the mode's bits and the attributes the process may not set is named in one warning
/// (category "Filesystem"), and the file is saved all the same. A new file gets the mode that
/// the folder's default ACL or the umask gives it.
///
/// A symbolic link stays, and the file it leads to (resolveLinks()) is written. A file that
/// replacementRefusal() refuses is not written (EMLINK for another hard link, EISDIR for a
/// folder, EPERM for anything else that is no regular file); neither is one that such a file or
/// another file takes the place of while the new content is written (checked again right
/// before the old file is replaced or written into; EAGAIN for another file, or for a file where
/// none was). While the file beside it is written, an interruption of the process that calls
/// removeUnfinishedFiles() removes it; while it is written into the old file, it is left and
/// keptFileNote() says where. On failure errno holds the reason (EIO when the system gave none)
/// and replacementFailure() says it.
///
/// With RIVIZED_SAVE_PAUSE_SECONDS=<n> in the environment, every new content waits that long as
/// it takes the file's place: written beside it and before it replaces the file, or once its
/// first part is written into the file; with RIVIZED_REPLACED_PAUSE_SECONDS=<n>, once it has
/// replaced the file or is whole in it (replacedTargets() counts it then). Tests interrupt a save
/// there.
bool replaceFileContent(const Path& path, const std::function<bool(std::ostream&)>& write);
/// The same for content given as parts, written one after the other.
bool replaceFileContent(const Path& path, const std::vector<ByteBufferView>& parts);
/// Why the last replaceFileContent() of the thread that failed did, for a message after
/// "Cannot write <file>: ": the system's words for errno, the refusal of replacementRefusal()
/// or why the file is no longer the one the save began with, and, where the old file was left
/// half written, where its whole new content is.
std::string replacementFailure();

/// Waits as many seconds as the environment variable gives (not at all without it): the
/// points at which tests interrupt a save (RIVIZED_SAVE_PAUSE_SECONDS,
/// RIVIZED_REPLACED_PAUSE_SECONDS) or an open.
void pauseWhenAsked(const char* variable);

/// The name with every byte outside the portable file-name characters (A–Z, a–z, 0–9, ".",
/// "_" and "-") replaced by `replacement`, so that it names a file on every file system.
std::string makePortableFilename(std::string_view name, char replacement = '_');
}    // namespace Revududu::Filesystem
