#include "platform/core/Filesystem.h"

#include "platform/core/ScopeGuard.h"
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

std::optional<std::string> replacementRefusal(const Path& path)
{
    struct stat existing{};
    const std::string target = resolveLinks(path);
    if (target.empty() || ::stat(target.c_str(), &existing) != 0 || !S_ISREG(existing.st_mode) ||
        existing.st_nlink < 2)
        return std::nullopt;
    return fmt::format("it is one of {} hard links to the same file, which a new file in its place would split "
                       "from the others; save to another name, or remove the other links first",
                       existing.st_nlink);
}

std::optional<std::string> saveRefusal(const Path& path)
{
    const std::optional<std::string> reason = replacementRefusal(path);
    if (!reason)
        return std::nullopt;
    return fmt::format("cannot save {}: {}", path.string(), *reason);
}

namespace
{
/// Gives the new file the owner and group of the one it replaces, as far as the process may,
/// and returns the mode it is to have: the replaced file's, but when the group stays another,
/// no access for it rather than the old group's.
mode_t takeOwnership(int descriptor, const struct stat& replaced)
{
    const bool sameGroup = ::fchown(descriptor, replaced.st_uid, replaced.st_gid) == 0 ||
                           ::fchown(descriptor, uid_t(-1), replaced.st_gid) == 0;
    return replaced.st_mode & (sameGroup ? 0777 : 0707);
}

/// What createTemporarySibling() does, with the name tracked by `unfinished`, if given, from
/// before the file is made. With `laterMode` the file stays writable by its owner alone, for
/// writing it by its name, and the mode it is to have goes there (none for a new file).
std::string createSibling(const Path& path, UnfinishedFile* unfinished, std::optional<mode_t>* laterMode)
{
    static std::atomic<std::uint64_t> counter{0};
    struct stat replaced{};
    const bool replacing = ::stat(path.string().c_str(), &replaced) == 0 && S_ISREG(replaced.st_mode);
    std::random_device entropy;
    for (int attempt = 0; attempt < 100; ++attempt)
    {
        const std::uint64_t unique = (std::uint64_t(entropy()) << 32 ^ entropy()) + counter++;
        const std::string candidate = (path.parentPath() / fmt::format(".rivized-{:016x}.partial", unique)).string();
        if (unfinished)
            unfinished->track(candidate);
        // Readable by its owner alone until it has the replaced file's mode.
        const int descriptor =
            ::open(candidate.c_str(), O_WRONLY | O_CREAT | O_EXCL | O_CLOEXEC, replacing ? 0600 : 0666);
        if (descriptor >= 0)
        {
            if (replacing)
            {
                const mode_t mode = takeOwnership(descriptor, replaced);
                if (laterMode)
                    *laterMode = mode;
                else
                    static_cast<void>(::fchmod(descriptor, mode));
            }
            ::close(descriptor);
            return candidate;
        }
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

/// Holds a written replacement for as long as RIVIZED_SAVE_PAUSE_SECONDS says.
void pauseWhenAsked()
{
    static const long seconds = [] {
        const char* setting = std::getenv("RIVIZED_SAVE_PAUSE_SECONDS");
        return setting ? std::strtol(setting, nullptr, 10) : 0L;
    }();
    if (seconds > 0)
        std::this_thread::sleep_for(std::chrono::seconds(seconds));
}
}    // namespace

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
    if (replacementRefusal(target))
    {
        errno = EMLINK;
        return false;
    }
    UnfinishedFile unfinished;
    // A read-only file is replaced like any other: its mode comes once the content is written.
    std::optional<mode_t> mode;
    const std::string temporary = createSibling(target, &unfinished, &mode);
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
    if (mode && ::chmod(temporary.c_str(), *mode) != 0)
        return false;
    pauseWhenAsked();
    std::error_code ec;
    std::filesystem::rename(temporary, target, ec);
    if (ec)
    {
        errno = ec.value();
        return false;
    }
    removeTemporary.dismiss();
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
