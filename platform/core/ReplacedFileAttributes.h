#pragma once

#include <sys/stat.h>

#include <string>
#include <vector>

namespace Revududu::Filesystem::detail
{
/// Gives the new file, open as `descriptor`, the owner and group of the file it replaces as far
/// as the process may, and returns the mode it is to have: the replaced file's, less what would
/// give more than that file gave: the group's access and the set-group-ID bit when the group
/// stays another, the set-user-ID bit when the owner does.
mode_t takeOwnership(int descriptor, const struct stat& replaced);

/// Gives the replacement, written and not yet in place, the extended attributes of the file at
/// `replaced` (its access ACL among them) and no others, then `mode` (from takeOwnership()), in
/// that order, as setting an access ACL sets the group's bits of the mode. False, with errno
/// set, when the mode cannot be set; else `lacking` names, for a warning, what of the replaced
/// file's owner, group, set-user-ID, set-group-ID and sticky bits and attributes the
/// replacement lacks (the kernel drops the set-group-ID bit of a process outside the group
/// without a word).
bool giveReplacedAttributes(const std::string& replaced, const struct stat& replacedStatus,
                            const std::string& replacement, mode_t mode, std::vector<std::string>& lacking);
}    // namespace Revududu::Filesystem::detail
