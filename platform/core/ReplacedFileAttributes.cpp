#include "platform/core/ReplacedFileAttributes.h"

#include "platform/core/String.h"

#include <fmt/format.h>

#include <sys/xattr.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <cstdint>
#include <cstdlib>
#include <cstring>
#include <fstream>
#include <optional>
#include <string_view>
#include <utility>

namespace Revududu::Filesystem::detail
{
namespace
{
/// What a call that fills a buffer of the size it gave first gives, tried again while the
/// content grows in between; none when it fails.
template <class Fill>
std::optional<std::string> filledBuffer(Fill&& fill)
{
    for (int attempt = 0; attempt < 8; ++attempt)
    {
        const ssize_t size = fill(nullptr, 0);
        if (size < 0)
            return std::nullopt;
        std::string buffer(std::size_t(size), '\0');
        const ssize_t filled = fill(buffer.data(), buffer.size());
        if (filled >= 0)
        {
            buffer.resize(std::size_t(filled));
            return buffer;
        }
        if (errno != ERANGE)
            return std::nullopt;
    }
    return std::nullopt;
}

/// The names of the file's extended attributes that the process may see; none where its file
/// system keeps none.
std::vector<std::string> attributeNames(const std::string& file)
{
    const std::optional<std::string> list =
        filledBuffer([&file](char* names, std::size_t size) { return ::llistxattr(file.c_str(), names, size); });
    // Each name ends in a NUL; a bare "\0" would be an empty separator, which does not split.
    return list ? String::split(*list, std::string_view("\0", 1), String::SkipEmpty) : std::vector<std::string>{};
}

std::optional<std::string> attributeValue(const std::string& file, const std::string& name)
{
    return filledBuffer([&](char* value, std::size_t size) {
        return ::lgetxattr(file.c_str(), name.c_str(), value, size);
    });
}

/// What a folder's default ACL (as the kernel keeps it: a version, then entries of a tag, the
/// permissions and an id) lets a new file's mode have: the owner's entry, the mask (the owning
/// group's entry without one) and the others' entry, as the kernel takes them.
mode_t defaultAclMode(const std::string& acl)
{
    constexpr std::size_t headerSize = 4;
    constexpr std::size_t entrySize = 8;
    mode_t owner = 0;
    mode_t others = 0;
    std::optional<mode_t> group;
    std::optional<mode_t> mask;
    for (std::size_t at = headerSize; at + entrySize <= acl.size(); at += entrySize)
    {
        std::uint16_t tag = 0;
        std::uint16_t permissions = 0;
        std::memcpy(&tag, acl.data() + at, sizeof tag);
        std::memcpy(&permissions, acl.data() + at + 2, sizeof permissions);
        const mode_t bits = permissions & 07;
        switch (tag)
        {
        case 0x01:
            owner = bits;
            break;
        case 0x04:
            group = bits;
            break;
        case 0x10:
            mask = bits;
            break;
        case 0x20:
            others = bits;
            break;
        default:
            break;
        }
    }
    return owner << 6 | mask.value_or(group.value_or(0)) << 3 | others;
}

/// The process's umask, read where reading it does not change it for other threads meanwhile.
mode_t processUmask()
{
    std::ifstream status("/proc/self/status");
    for (std::string line; std::getline(status, line);)
        if (line.starts_with("Umask:"))
            return mode_t(std::strtoul(line.c_str() + 6, nullptr, 8));
    const mode_t mask = ::umask(0);
    ::umask(mask);
    return mask;
}

/// Gives the replacement the replaced file's attributes and takes away those it alone has;
/// returns the names of the attributes it could not give.
std::vector<std::string> copyAttributes(const std::string& replaced, const std::string& replacement)
{
    const std::vector<std::string> names = attributeNames(replaced);
    // What the folder gives every new file (a default ACL becomes its access ACL) would give
    // more than the replaced file gave; a label the system insists on stays, as on any file.
    for (const std::string& name : attributeNames(replacement))
        if (std::find(names.begin(), names.end(), name) == names.end())
            ::lremovexattr(replacement.c_str(), name.c_str());
    std::vector<std::string> notGiven;
    for (const std::string& name : names)
    {
        const std::optional<std::string> value = attributeValue(replaced, name);
        // Gone since it was listed: nothing to keep.
        if (!value && errno == ENODATA)
            continue;
        if (value && attributeValue(replacement, name) == value)
            continue;
        if (!value || ::lsetxattr(replacement.c_str(), name.c_str(), value->data(), value->size(), 0) != 0)
            notGiven.push_back(name);
    }
    return notGiven;
}
}    // namespace

bool giveReplacedAttributes(const std::string& replaced, const struct stat& replacedStatus,
                            const std::string& replacement, std::vector<std::string>& lacking)
{
    const std::vector<std::string> notGiven = copyAttributes(replaced, replacement);
    struct stat made{};
    if (::chmod(replacement.c_str(), replacedStatus.st_mode & 07777) != 0 || ::stat(replacement.c_str(), &made) != 0)
        return false;
    addLackingModeBits(replacedStatus, made, lacking);
    for (const std::string& name : notGiven)
        lacking.push_back(fmt::format("extended attribute \"{}\"", name));
    return true;
}

void addLackingModeBits(const struct stat& before, const struct stat& after, std::vector<std::string>& lacking)
{
    const std::pair<mode_t, const char*> bits[] = {
        {S_ISUID, "set-user-ID bit"}, {S_ISGID, "set-group-ID bit"}, {S_ISVTX, "sticky bit"}};
    for (const auto& [bit, name] : bits)
        if ((before.st_mode & bit) && !(after.st_mode & bit))
            lacking.push_back(name);
}

mode_t newFileMode(const std::string& folder)
{
    constexpr mode_t requested = 0666;
    const std::optional<std::string> acl = filledBuffer([&folder](char* value, std::size_t size) {
        return ::getxattr(folder.c_str(), "system.posix_acl_default", value, size);
    });
    if (acl)
        return requested & defaultAclMode(*acl);
    return requested & ~processUmask();
}
}    // namespace Revududu::Filesystem::detail
