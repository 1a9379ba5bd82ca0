#include "platform/core/Filesystem.h"

#include "platform/core/Log.h"
#include "platform/core/ReplacedFileAttributes.h"
#include "platform/core/ScopeGuard.h"
#include "platform/core/String.h"
#include "platform/core/UnfinishedFile.h"

#include <ext/stdio_filebuf.h>
#include <fmt/format.h>

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <cstring>
#include <ostream>
#include <utility>

namespace Revududu::Filesystem
{
namespace
{
/// What a file of that mode is, after "it is" or "it leads to <path>,".
const char* kindOfFile(mode_t mode)
{
    switch (mode & S_IFMT)
    {
    case S_IFDIR:
        return "a folder";
    case S_IFIFO:
        return "a FIFO";
    case S_IFCHR:
        return "a character device";
    case S_IFBLK:
        return "a block device";
    case S_IFSOCK:
        return "a socket";
    case S_IFLNK:
        return "a symbolic link";
    default:
        return "no regular file";
    }
}

/// Why a save does not replace a file, and the system's error that says so to a caller of errno.
struct ReplacementRefusal
{
    std::string reason;
    int error = 0;
};

/// Why the file of that status is not replaced, or none; `leadsTo` names it when the user named
/// a link to it.
std::optional<ReplacementRefusal> refusalOf(const struct stat& existing, const std::string& leadsTo)
{
    if (!S_ISREG(existing.st_mode))
        return ReplacementRefusal{
            fmt::format("{} {}, which a save does not replace; save to a regular file or a new name",
                        leadsTo.empty() ? "it is" : fmt::format("it leads to {},", leadsTo),
                        kindOfFile(existing.st_mode)),
            S_ISDIR(existing.st_mode) ? EISDIR : EPERM};
    if (existing.st_nlink < 2)
        return std::nullopt;
    return ReplacementRefusal{
        fmt::format("it is one of {} hard links to the same file, which a new file in its place would split "
                    "from the others; save to another name, or remove the other links first",
                    existing.st_nlink),
        EMLINK};
}

std::optional<ReplacementRefusal> refusedReplacement(const Path& path)
{
    struct stat existing{};
    const std::string target = resolveLinks(path);
    if (target.empty() || ::stat(target.c_str(), &existing) != 0)
        return std::nullopt;
    return refusalOf(existing, target == path.string() ? "" : target);
}

thread_local std::string lastFailure;

/// Ends a replacement that failed: errno says `error`, and replacementFailure() `reason`, or the
/// system's words for the error without one.
bool failReplacement(int error, std::string reason = {})
{
    lastFailure = reason.empty() ? std::strerror(error) : std::move(reason);
    errno = error;
    return false;
}

bool failReplacement(const ReplacementRefusal& refusal)
{
    return failReplacement(refusal.error, refusal.reason);
}

/// A descriptor that is closed when it goes.
class OwnedDescriptor
{
public:
    explicit OwnedDescriptor(int descriptor = -1)
        : m_descriptor(descriptor)
    {
    }
    ~OwnedDescriptor()
    {
        if (m_descriptor >= 0)
            ::close(m_descriptor);
    }
    OwnedDescriptor(const OwnedDescriptor&) = delete;
    OwnedDescriptor& operator=(const OwnedDescriptor&) = delete;
    OwnedDescriptor& operator=(int descriptor)
    {
        if (m_descriptor >= 0)
            ::close(m_descriptor);
        m_descriptor = descriptor;
        return *this;
    }
    int get() const { return m_descriptor; }

private:
    int m_descriptor;
};

/// The folder of the file a save writes, held open from the start of the save to its end: the
/// save works in it by names relative to it, however it is renamed or moved meanwhile.
class HeldFolder
{
public:
    explicit HeldFolder(const Path& path)
        : m_path(path)
        , m_descriptor(::open(path.empty() ? "." : path.string().c_str(), O_PATH | O_DIRECTORY | O_CLOEXEC))
        , m_throughProcess(isOpen() && ::access(fmt::format("/proc/self/fd/{}", descriptor()).c_str(), F_OK) == 0)
    {
    }
    bool isOpen() const { return m_descriptor.get() >= 0; }
    int descriptor() const { return m_descriptor.get(); }
    /// Its path, and its entry's of that name, as the save began, for messages.
    std::string path() const { return m_path.empty() ? "." : m_path.string(); }
    std::string pathOf(const std::string& name) const { return (m_path / name).string(); }
    /// A path that leads to its entry of that name wherever it is now, for the calls that take
    /// no folder (extended attributes): through the process's view of its open descriptors,
    /// or, where that is not mounted, the path it had.
    std::string entry(const std::string& name) const
    {
        return m_throughProcess ? fmt::format("/proc/self/fd/{}/{}", m_descriptor.get(), name) : pathOf(name);
    }

private:
    Path m_path;
    OwnedDescriptor m_descriptor;
    bool m_throughProcess;
};

/// Whether `a` and `b` are the status of one file.
bool sameFile(const struct stat& a, const struct stat& b)
{
    return a.st_dev == b.st_dev && a.st_ino == b.st_ino;
}

ReplacementRefusal anotherFile()
{
    return {"another program replaced, moved or removed it while it was saved, and what is there now is kept; "
            "save again",
            EAGAIN};
}

/// Why the save may not put its new content where `name` is now, or none: the file there must
/// be the one the save began with (`before`; none where there was none), still one a save may
/// replace.
std::optional<ReplacementRefusal> changedTarget(const HeldFolder& folder, const std::string& name,
                                                const std::optional<struct stat>& before, const std::string& leadsTo)
{
    struct stat now{};
    if (::fstatat(folder.descriptor(), name.c_str(), &now, AT_SYMLINK_NOFOLLOW) != 0)
    {
        if (errno != ENOENT)
            return ReplacementRefusal{std::strerror(errno), errno};
        if (!before)
            return std::nullopt;
    }
    else if (std::optional<ReplacementRefusal> refusal = refusalOf(now, leadsTo))
        return refusal;
    else if (before && sameFile(now, *before))
        return std::nullopt;
    return anotherFile();
}

/// Writes what `write` gives to the file open as `descriptor`; false, with errno set (0 when the
/// system gave no reason), when it fails.
bool writeTo(int descriptor, const std::function<bool(std::ostream&)>& write)
{
    __gnu_cxx::stdio_filebuf<char> buffer(::fcntl(descriptor, F_DUPFD_CLOEXEC, 0), std::ios::out | std::ios::binary);
    if (!buffer.is_open())
        return false;
    std::ostream out(&buffer);
    errno = 0;
    const bool written = write(out) && out.flush();
    const int reason = errno;
    const bool closed = buffer.close() != nullptr;
    if (!written)
        errno = reason;
    return written && closed;
}

/// Copies the `size` bytes of the file open as `from` over the file open as `into`, which it
/// then cuts to them, and waits on the disk for them, pausing when tests ask once the first part
/// is in; false, with errno set, when the system fails.
bool copyInto(int from, int into, off_t size)
{
    std::vector<char> chunk(std::size_t(1) << 20);
    for (off_t at = 0; at < size;)
    {
        const ssize_t read = ::pread(from, chunk.data(), std::min(chunk.size(), std::size_t(size - at)), at);
        if (read <= 0)
        {
            errno = read == 0 ? EIO : errno;
            return false;
        }
        for (ssize_t done = 0; done < read;)
        {
            const ssize_t written = ::pwrite(into, chunk.data() + done, std::size_t(read - done), at + done);
            if (written < 0)
                return false;
            done += written;
        }
        if (at == 0)
            pauseWhenAsked("RIVIZED_SAVE_PAUSE_SECONDS");
        at += read;
    }
    return ::ftruncate(into, size) == 0 && ::fdatasync(into) == 0;
}

/// Who a file belongs to, for saying what a new file in its place would not keep.
std::string ownersOf(const struct stat& file)
{
    return file.st_uid == ::geteuid() ? fmt::format("group {}", file.st_gid)
                                      : fmt::format("owner {} and group {}", file.st_uid, file.st_gid);
}

enum class WrittenInto
{
    Whole,
    Refused,       ///< before anything was written into the file
    HalfWritten,    ///< the file beside it holds the whole new content
};

/// Writes the new content, whole in the file open as `partial` (`partialName` in the folder),
/// into the file open as `into` (`before`, at `name`), and removes `partial`. The file beside it
/// stays, kept from an interruption, from the moment the old content begins to go until the new
/// one is whole in the file, and when writing into it fails.
WrittenInto writeInto(const HeldFolder& folder, const std::string& name, const std::string& leadsTo,
                      const struct stat& before, int into, const Path& path, int partial,
                      const std::string& partialName, UnfinishedFile& unfinished, std::vector<std::string>& lacking)
{
    struct stat written{};
    if (::fstat(partial, &written) != 0 || ::fdatasync(partial) != 0)
    {
        failReplacement(errno);
        return WrittenInto::Refused;
    }
    // The kernel takes from a file that is given room or written into its set-user-ID bit, its
    // set-group-ID bit where the group may run it or the writer is no member of the group, and
    // its capabilities: the save gives them back where the process may, however it ends, and
    // names the rest.
    const std::optional<std::string> capabilities = detail::capabilitiesOf(into);
    const Utils::ScopeGuard giveBack([&] {
        const int reason = errno;
        struct stat after{};
        if (::fstat(into, &after) == 0 && (after.st_mode & 07777) != (before.st_mode & 07777) &&
            ::fchmod(into, before.st_mode & 07777) == 0)
            ::fstat(into, &after);
        detail::addLackingModeBits(before, after, lacking);
        detail::giveCapabilitiesBack(into, capabilities, lacking);
        errno = reason;
    });
    // Room for all of it is taken first, so that a full disk refuses the save before the old
    // content goes; a file system that cannot reserve room is written all the same.
    if (::fallocate(into, FALLOC_FL_KEEP_SIZE, 0, written.st_size) != 0 &&
        (errno == ENOSPC || errno == EDQUOT || errno == EFBIG))
    {
        failReplacement(errno);
        return WrittenInto::Refused;
    }
    if (const std::optional<ReplacementRefusal> refusal = changedTarget(folder, name, before, leadsTo))
    {
        failReplacement(*refusal);
        return WrittenInto::Refused;
    }
    // Once it holds what is nowhere else, whoever may read the file may read it.
    const std::string kept = fmt::format("the whole new content is in {}, {}", folder.pathOf(partialName),
                                         detail::shareWithItsReaders(partial, written, into, before));
    unfinished.keep(fmt::format("saving {} was interrupted while its new content was written into it; {}",
                                path.string(), kept));
    if (!copyInto(partial, into, written.st_size))
    {
        const int reason = errno;
        failReplacement(reason,
                        fmt::format("{} while its new content was written into it; {}", std::strerror(reason), kept));
        return WrittenInto::HalfWritten;
    }
    unfinished.targetWhole();
    ::unlinkat(folder.descriptor(), partialName.c_str(), 0);
    unfinished.untrack();
    return WrittenInto::Whole;
}
}    // namespace

std::optional<std::string> replacementRefusal(const Path& path)
{
    std::optional<ReplacementRefusal> refusal = refusedReplacement(path);
    if (!refusal)
        return std::nullopt;
    return std::move(refusal->reason);
}

std::optional<std::string> saveRefusal(const Path& path)
{
    const std::optional<std::string> reason = replacementRefusal(path);
    if (!reason)
        return std::nullopt;
    return fmt::format("cannot save {}: {}", path.string(), *reason);
}

bool replaceFileContent(const Path& path, const std::function<bool(std::ostream&)>& write)
{
    const std::string target = resolveLinks(path);
    if (target.empty())
        return failReplacement(ELOOP);
    if (target.back() == '/')
        return failReplacement(EISDIR);
    const std::string leadsTo = target == path.string() ? "" : target;
    const HeldFolder folder(Path(target).parentPath());
    if (!folder.isOpen())
        return failReplacement(errno);
    const std::string name = Path(target).filename();
    std::optional<struct stat> before;
    if (struct stat existing{}; ::fstatat(folder.descriptor(), name.c_str(), &existing, AT_SYMLINK_NOFOLLOW) == 0)
        before = existing;
    else if (errno != ENOENT)
        return failReplacement(errno);
    if (before)
        if (const std::optional<ReplacementRefusal> refusal = refusalOf(*before, leadsTo))
            return failReplacement(*refusal);

    UnfinishedFile unfinished;
    // Readable by the process's user alone until it is whole, whatever it then replaces.
    OwnedDescriptor partial;
    const std::string partialName =
        createUniquelyNamed(folder.descriptor(), ".rivized-", ".partial", &unfinished, [&](const char* candidate) {
            partial = ::openat(folder.descriptor(), candidate, O_RDWR | O_CREAT | O_EXCL | O_CLOEXEC, 0600);
            return partial.get() >= 0;
        });
    if (partialName.empty())
    {
        const int reason = errno ? errno : EIO;
        return failReplacement(reason, fmt::format("a new file may not be made in its folder {} ({}), and a save "
                                                   "writes the whole new content beside the file first",
                                                   folder.path(), std::strerror(reason)));
    }
    // Whatever stops the save, a throw included, takes the file beside the target with it; the
    // reason outlives the clean-up, for the caller to report.
    Utils::ScopeGuard removePartial([&] {
        const int reason = errno;
        ::unlinkat(folder.descriptor(), partialName.c_str(), 0);
        errno = reason;
    });
    // A new file that cannot have the old one's owner and group would take the file from them:
    // the new content is written into the old file instead, which must then take it.
    const bool intoTarget = before && ::fchown(partial.get(), before->st_uid, before->st_gid) != 0;
    OwnedDescriptor into;
    if (intoTarget)
    {
        // Neither following a link nor waiting for a FIFO's reader, should one take its place.
        into = ::openat(folder.descriptor(), name.c_str(), O_WRONLY | O_NOFOLLOW | O_NONBLOCK | O_CLOEXEC);
        struct stat opened{};
        if (into.get() < 0)
        {
            const int reason = errno;
            if (const std::optional<ReplacementRefusal> refusal = changedTarget(folder, name, before, leadsTo))
                return failReplacement(*refusal);
            return failReplacement(reason, fmt::format("it may not be written into ({}), and a new file in its place "
                                                       "would not keep its {}",
                                                       std::strerror(reason), ownersOf(*before)));
        }
        if (::fstat(into.get(), &opened) != 0)
            return failReplacement(errno);
        if (!sameFile(opened, *before))
            return failReplacement(anotherFile());
    }
    if (!writeTo(partial.get(), write))
        return failReplacement(errno ? errno : EIO);

    std::vector<std::string> lacking;
    if (intoTarget)
    {
        const WrittenInto written = writeInto(folder, name, leadsTo, *before, into.get(), path, partial.get(),
                                              partialName, unfinished, lacking);
        // The old content has gone, in part: the file beside it holds the new one.
        if (written == WrittenInto::HalfWritten)
            removePartial.dismiss();
        if (written != WrittenInto::Whole)
            return false;
    }
    else
    {
        pauseWhenAsked("RIVIZED_SAVE_PAUSE_SECONDS");
        if (before)
        {
            if (!detail::giveReplacedAttributes(folder.entry(name), *before, folder.entry(partialName), lacking))
                return failReplacement(errno);
        }
        // A file system that keeps no modes (FAT) refuses the change: the file keeps what it
        // gives every file.
        else
            ::fchmod(partial.get(), detail::newFileMode(folder.entry(".")));
        if (const std::optional<ReplacementRefusal> refusal = changedTarget(folder, name, before, leadsTo))
            return failReplacement(*refusal);
        unfinished.beginReplacing();
        const bool renamed =
            ::renameat(folder.descriptor(), partialName.c_str(), folder.descriptor(), name.c_str()) == 0;
        const int reason = errno;
        unfinished.endReplacing(renamed);
        if (!renamed)
            return failReplacement(reason);
    }
    removePartial.dismiss();
    pauseWhenAsked("RIVIZED_REPLACED_PAUSE_SECONDS");
    if (!lacking.empty())
        Log::warning("Filesystem", fmt::format("{}: saved without the old file's {}, which the process may not set",
                                               path.string(), String::joinedWithAnd(lacking)));
    return true;
}

bool replaceFileContent(const Path& path, const std::vector<ByteBufferView>& parts)
{
    return replaceFileContent(path, [&](std::ostream& out) {
        for (const ByteBufferView& part : parts)
            out.write(reinterpret_cast<const char*>(part.data()), std::streamsize(part.size()));
        return bool(out);
    });
}

std::string replacementFailure()
{
    return lastFailure;
}
}    // namespace Revududu::Filesystem
