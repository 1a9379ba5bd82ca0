/*
 * Helpers that create directories, follow symbolic links to the file a write lands in, and make
 * new entries under names not yet taken. createUniquelyNamed() draws its candidates from
 * uniqueNamePart() and leaves the making to the caller's function, which tells it through errno
 * whether a name was taken.
 */
#include "platform/core/Filesystem.h"

#include "platform/core/UnfinishedFile.h"

#include <fmt/format.h>

#include <unistd.h>

#include <atomic>
#include <cerrno>
#include <chrono>
#include <climits>
#include <cstdint>
#include <cstdlib>
#include <filesystem>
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
    // The return value is false for a directory that already existed, so the outcome is judged by
    // what is there afterwards.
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
        // A relative target counts from the link's own folder, while an absolute one replaces the
        // whole path: "/a/link" pointing to "../b/f" gives "/a/../b/f".
        current = (std::filesystem::path(current).parent_path() / std::string(target, std::size_t(length))).string();
    }
    errno = ELOOP;
    return "";
}

std::string uniqueNamePart()
{
    static std::atomic<std::uint64_t> counter{0};
    std::random_device entropy;
    return fmt::format("{:016x}", (std::uint64_t(entropy()) << 32 ^ entropy()) + counter++);
}

std::string createUniquelyNamed(int folder, const std::string& prefix, const std::string& suffix,
                                UnfinishedFile* unfinished, const std::function<bool(const char*)>& make)
{
    for (int attempt = 0; attempt < 100; ++attempt)
    {
        const std::string candidate = prefix + uniqueNamePart() + suffix;
        if (unfinished)
            unfinished->track(folder, candidate);
        if (make(candidate.c_str()))
            return candidate;
        // Saved first, since untrack() may change errno.
        const int reason = errno;
        if (unfinished)
            unfinished->untrack();
        // Only a taken name is worth another attempt; other errors go back to the caller at once.
        if (reason != EEXIST)
        {
            errno = reason;
            return "";
        }
    }
    return "";
}

void pauseWhenAsked(const char* variable)
{
    const char* setting = std::getenv(variable);
    const long seconds = setting ? std::strtol(setting, nullptr, 10) : 0L;
    if (seconds > 0)
        std::this_thread::sleep_for(std::chrono::seconds(seconds));
}

std::string makePortableFilename(std::string_view name, char replacement)
{
    std::string portable(name);
    // Works byte by byte, so a UTF-8 "ä" becomes two replacements.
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
