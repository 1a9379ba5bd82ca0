#pragma once

#include "platform/core/ByteBuffer.h"
#include "platform/core/Path.h"

#include <functional>
#include <iosfwd>
#include <string>
#include <string_view>
#include <vector>

namespace Revududu::Filesystem
{
/// Creates the directory and every missing parent; true when it exists as a directory
/// afterwards.
bool createDirectories(const Path& path);

/// Makes an empty file of a short name nobody has beside `path`, for writing what then replaces
/// it, and returns its path; "" with errno set when none can be made. The name does not grow
/// with the target's, so that a target of the longest name the file system takes gets one too;
/// the mode is a new file's (the umask applies), which the target has after the rename.
std::string createTemporarySibling(const Path& path);

/// Makes what `write` writes the file's new content. It goes to a file of a short unique name
/// beside it first, which then replaces it, so that a file already there stays whole when
/// `write` returns false or throws, or writing fails, and nothing half-written is left behind;
/// any name the file system takes can be a target. On failure errno holds the system's reason
/// (EIO when it gave none).
bool replaceFileContent(const Path& path, const std::function<bool(std::ostream&)>& write);
/// The same for content given as parts, written one after the other.
bool replaceFileContent(const Path& path, const std::vector<ByteBufferView>& parts);

/// The name with every byte outside the portable file-name characters (A–Z, a–z, 0–9, ".",
/// "_" and "-") replaced by `replacement`, so that it names a file on every file system.
std::string makePortableFilename(std::string_view name, char replacement = '_');
}    // namespace Revududu::Filesystem
