#include "platform/core/ReplacedFileAttributes.h"

#include "platform/core/String.h"

#include <fmt/format.h>

#include <sys/xattr.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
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

mode_t takeOwnership(int descriptor, const struct stat& replaced)
{
    // Where the owner cannot be kept, the group may still be.
    const bool groupKept = ::fchown(descriptor, replaced.st_uid, replaced.st_gid) == 0 ||
                           ::fchown(descriptor, uid_t(-1), replaced.st_gid) == 0;
    struct stat made{};
    const bool ownerKept = ::fstat(descriptor, &made) == 0 && made.st_uid == replaced.st_uid;
    mode_t mode = replaced.st_mode & 07777;
    if (!ownerKept)
        mode &= ~mode_t(S_ISUID);
    if (!groupKept)
        mode &= ~mode_t(S_ISGID | S_IRWXG);
    return mode;
}

bool giveReplacedAttributes(const std::string& replaced, const struct stat& replacedStatus,
                            const std::string& replacement, mode_t mode, std::vector<std::string>& lacking)
{
    const std::vector<std::string> notGiven = copyAttributes(replaced, replacement);
    struct stat made{};
    if (::chmod(replacement.c_str(), mode) != 0 || ::stat(replacement.c_str(), &made) != 0)
        return false;
    if (made.st_uid != replacedStatus.st_uid)
        lacking.push_back(fmt::format("owner {}", replacedStatus.st_uid));
    if (made.st_gid != replacedStatus.st_gid)
        lacking.push_back(fmt::format("group {} (the new one's group has no access)", replacedStatus.st_gid));
    const std::pair<mode_t, const char*> bits[] = {
        {S_ISUID, "set-user-ID bit"}, {S_ISGID, "set-group-ID bit"}, {S_ISVTX, "sticky bit"}};
    for (const auto& [bit, name] : bits)
        if ((replacedStatus.st_mode & bit) && !(made.st_mode & bit))
            lacking.push_back(name);
    for (const std::string& name : notGiven)
        lacking.push_back(fmt::format("extended attribute \"{}\"", name));
    return true;
}
}    // namespace Revududu::Filesystem::detail
