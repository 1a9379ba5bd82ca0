#include "platform/core/Filesystem.h"

#include "platform/core/Log.h"
#include "platform/core/ReplacedFileAttributes.h"
#include "platform/core/ScopeGuard.h"
#include "platform/core/String.h"
#include "platform/core/UnfinishedFile.h"

#include <fmt/format.h>

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <atomic>
#include <cerrno>
#include <chrono>
#include <climits>
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <random>
#include <system_error>
#include <thread>
#include <utility>

namespace Revududu::Filesystem
{
bool createDirectories(const Path& path)
{
    if (path.empty())
        return false;
    std::error_code ec;
    std::filesystem::create_directories(path.string(), ec);
    return path.isDirectory();
}

std::string resolveLinks(const Path& path)
{
    std::string current = path.string();
    // As many links as the system itself follows before it gives up.
    for (int hop = 0; hop < 40; ++hop)
    {
        char target[PATH_MAX];
        const ssize_t length = ::readlink(current.c_str(), target, sizeof(target));
        // Not a link, or not there: writing makes this file.
        if (length < 0 || std::size_t(length) == sizeof(target))
            return current;
        current = (std::filesystem::path(current).parent_path() / std::string(target, std::size_t(length))).string();
    }
    errno = ELOOP;
    return "";
}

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

std::optional<ReplacementRefusal> refusedReplacement(const Path& path)
{
    struct stat existing{};
    const std::string target = resolveLinks(path);
    if (target.empty() || ::stat(target.c_str(), &existing) != 0)
        return std::nullopt;
    if (!S_ISREG(existing.st_mode))
        return ReplacementRefusal{
            fmt::format("{} {}, which a save does not replace; save to a regular file or a new name",
                        target == path.string() ? "it is" : fmt::format("it leads to {},", target),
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

std::string uniqueNamePart()
{
    static std::atomic<std::uint64_t> counter{0};
    std::random_device entropy;
    return fmt::format("{:016x}", (std::uint64_t(entropy()) << 32 ^ entropy()) + counter++);
}

std::string createUniquelyNamed(const Path& folder, const std::string& prefix, const std::string& suffix,
                                UnfinishedFile* unfinished, const std::function<bool(const char*)>& make)
{
    for (int attempt = 0; attempt < 100; ++attempt)
    {
        const std::string candidate = (folder / (prefix + uniqueNamePart() + suffix)).string();
        if (unfinished)
            unfinished->track(candidate);
        if (make(candidate.c_str()))
            return candidate;
        const int reason = errno;
        if (unfinished)
            unfinished->untrack();
        if (reason != EEXIST)
        {
            errno = reason;
            return "";
        }
    }
    return "";
}

namespace
{
/// The file to be replaced: its status, and the mode its replacement is to have.
struct ReplacedFile
{
    struct stat status{};
    mode_t mode = 0;
};

/// What createTemporarySibling() does, with the name tracked by `unfinished`, if given, from
/// before the file is made. With `replaced` the file stays writable by its owner alone, for
/// writing it by its name, and what it replaces goes there (none for a new file).
std::string createSibling(const Path& path, UnfinishedFile* unfinished, std::optional<ReplacedFile>* replaced)
{
    struct stat existing{};
    const bool replacing = ::stat(path.string().c_str(), &existing) == 0 && S_ISREG(existing.st_mode);
    int descriptor = -1;
    const std::string made =
        createUniquelyNamed(path.parentPath(), ".rivized-", ".partial", unfinished, [&](const char* candidate) {
            // Readable by its owner alone until it has the replaced file's mode.
            descriptor = ::open(candidate, O_WRONLY | O_CREAT | O_EXCL | O_CLOEXEC, replacing ? 0600 : 0666);
            return descriptor >= 0;
        });
    if (made.empty())
        return "";
    if (replacing)
    {
        const mode_t mode = detail::takeOwnership(descriptor, existing);
        if (replaced)
            *replaced = ReplacedFile{existing, mode};
        else
            static_cast<void>(::fchmod(descriptor, mode));
    }
    ::close(descriptor);
    return made;
}
}    // namespace

void pauseWhenAsked(const char* variable)
{
    const char* setting = std::getenv(variable);
    const long seconds = setting ? std::strtol(setting, nullptr, 10) : 0L;
    if (seconds > 0)
        std::this_thread::sleep_for(std::chrono::seconds(seconds));
}

std::string createTemporarySibling(const Path& path)
{
    return createSibling(path, nullptr, nullptr);
}

bool replaceFileContent(const Path& path, const std::function<bool(std::ostream&)>& write)
{
    errno = 0;
    const std::string target = resolveLinks(path);
    if (target.empty())
        return false;
    if (const std::optional<ReplacementRefusal> refusal = refusedReplacement(target))
    {
        errno = refusal->error;
        return false;
    }
    UnfinishedFile unfinished;
    // A read-only file is replaced like any other: its mode comes once the content is written.
    std::optional<ReplacedFile> replaced;
    const std::string temporary = createSibling(target, &unfinished, &replaced);
    if (temporary.empty())
    {
        errno = errno ? errno : EIO;
        return false;
    }
    errno = 0;
    // Whatever stops the writing, a throw included, takes the half-written file with it; the
    // system's reason outlives the clean-up, for the caller to report.
    Utils::ScopeGuard removeTemporary([&temporary] {
        const int reason = errno;
        std::remove(temporary.c_str());
        errno = reason ? reason : EIO;
    });
    {
        std::ofstream out(temporary, std::ios::binary | std::ios::trunc);
        if (!out || !write(out) || !out.flush())
            return false;
        out.close();
        if (!out)
            return false;
    }
    std::vector<std::string> lacking;
    if (replaced && !detail::giveReplacedAttributes(target, replaced->status, temporary, replaced->mode, lacking))
        return false;
    pauseWhenAsked("RIVIZED_SAVE_PAUSE_SECONDS");
    std::error_code ec;
    std::filesystem::rename(temporary, target, ec);
    if (ec)
    {
        errno = ec.value();
        return false;
    }
    removeTemporary.dismiss();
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

std::string makePortableFilename(std::string_view name, char replacement)
{
    std::string portable(name);
    for (char& c : portable)
    {
        const bool letter = (c >= 'A' && c <= 'Z') || (c >= 'a' && c <= 'z');
        const bool digit = c >= '0' && c <= '9';
        if (!letter && !digit && c != '.' && c != '_' && c != '-')
            c = replacement;
    }
    return portable;
}
}    // namespace Revududu::Filesystem
