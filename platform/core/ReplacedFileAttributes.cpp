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

/// The entries of an ACL that the mode's bits stand for: the owner's, the owning group's, the
/// mask's (none without named entries) and the others'.
struct AclClasses
{
    mode_t owner = 0;
    mode_t group = 0;
    std::optional<mode_t> mask;
    mode_t others = 0;
};

/// Those entries of an ACL as the kernel keeps it: a version, then entries of a tag, the
/// permissions and an id.
AclClasses aclClasses(const std::string& acl)
{
    constexpr std::size_t headerSize = 4;
    constexpr std::size_t entrySize = 8;
    AclClasses classes;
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
            classes.owner = bits;
            break;
        case 0x04:
            classes.group = bits;
            break;
        case 0x10:
            classes.mask = bits;
            break;
        case 0x20:
            classes.others = bits;
            break;
        default:
            break;
        }
    }
    return classes;
}

/// What a folder's default ACL lets a new file's mode have: the owner's entry, the mask (the
/// owning group's entry without one) and the others' entry, as the kernel takes them.
mode_t defaultAclMode(const std::string& acl)
{
    const AclClasses classes = aclClasses(acl);
    return classes.owner << 6 | classes.mask.value_or(classes.group) << 3 | classes.others;
}

constexpr char capabilitiesAttribute[] = "security.capability";

/// An extended attribute as a warning names it.
std::string attributeNamed(const std::string& name)
{
    return name == capabilitiesAttribute ? fmt::format("capabilities (extended attribute \"{}\")", name)
                                         : fmt::format("extended attribute \"{}\"", name);
}

/// Who may read a file of that status: its owner, and those its group's and others' bits let.
std::string readersOf(const struct stat& file)
{
    const bool group = file.st_mode & S_IRGRP;
    const bool others = file.st_mode & S_IROTH;
    if (group && others)
        return "readable by anyone";
    if (group)
        return fmt::format("readable by user {} and group {}", file.st_uid, file.st_gid);
    if (others)
        return fmt::format("readable by user {} and anyone outside group {}", file.st_uid, file.st_gid);
    return fmt::format("readable by user {} alone", file.st_uid);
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
        lacking.push_back(attributeNamed(name));
    return true;
}

std::optional<std::string> capabilitiesOf(int file)
{
    return filledBuffer([file](char* value, std::size_t size) {
        return ::fgetxattr(file, capabilitiesAttribute, value, size);
    });
}

void giveCapabilitiesBack(int file, const std::optional<std::string>& capabilities, std::vector<std::string>& lacking)
{
    if (!capabilities || capabilitiesOf(file) == capabilities)
        return;
    if (::fsetxattr(file, capabilitiesAttribute, capabilities->data(), capabilities->size(), 0) != 0)
        lacking.push_back(attributeNamed(capabilitiesAttribute));
}

std::string shareWithItsReaders(int kept, const struct stat& keptStatus, int replaced, const struct stat& replacedStatus)
{
    // Where the replaced file has an ACL, its mode's group bits are the mask: what its owning
    // group may is the group's entry within the mask.
    mode_t group = replacedStatus.st_mode >> 3 & 07;
    const mode_t others = replacedStatus.st_mode & 07;
    if (const std::optional<std::string> acl = filledBuffer([replaced](char* value, std::size_t size) {
            return ::fgetxattr(replaced, "system.posix_acl_access", value, size);
        }))
        group = aclClasses(*acl).group & group;
    // Outside the replaced file's group, its members are among the others for it.
    if (::fchown(kept, uid_t(-1), replacedStatus.st_gid) != 0)
        group &= others;
    // An access ACL that the folder's default ACL gave the file would let the users it names
    // read it once the mode's group bits, its mask, let the group.
    ::fremovexattr(kept, "system.posix_acl_access");
    ::fchmod(kept, (S_IRUSR | S_IWUSR | (group << 3 | others)) & 0666);
    struct stat shared = keptStatus;
    ::fstat(kept, &shared);
    return readersOf(shared);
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
