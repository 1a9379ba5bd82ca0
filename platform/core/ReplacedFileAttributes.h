#pragma once

#include <sys/stat.h>

#include <optional>
#include <string>
#include <vector>

namespace Revududu::Filesystem::detail
{
/// Gives the replacement, written, owned as the file it replaces and not yet in place, the
/// extended attributes of the file at `replaced` (its access ACL among them) and no others,
/// then that file's whole mode, in that order, as setting an access ACL sets the group's bits of
/// the mode. False, with errno set, when the mode cannot be set; else `lacking` names, for a
/// warning, what of the replaced file's set-user-ID, set-group-ID and sticky bits and
/// attributes the replacement lacks (the kernel drops the set-group-ID bit of a process outside
/// the group without a word).
bool giveReplacedAttributes(const std::string& replaced, const struct stat& replacedStatus,
                            const std::string& replacement, std::vector<std::string>& lacking);

/// The file capabilities (`setcap`'s) of the file open as `file`; none where it has none.
std::optional<std::string> capabilitiesOf(int file);

/// Gives the file open as `file` back the `capabilities` it had (none where it had none), which
/// the kernel takes from a file that is written into; adds them to `lacking` when the process
/// may not set them.
void giveCapabilitiesBack(int file, const std::optional<std::string>& capabilities, std::vector<std::string>& lacking);

/// Lets those who may read the replaced file (open as `replaced`, of status `replacedStatus`)
/// read the file open as `kept` (of status `keptStatus`), the process's own, that holds its
/// whole new content: the replaced file's group where the process may give it, and no more of
/// its group's and others' permissions than the replaced file gives them. Returns who may then
/// read it ("readable by user 4243 and group 4244").
std::string shareWithItsReaders(int kept, const struct stat& keptStatus, int replaced, const struct stat& replacedStatus);

/// Adds to `lacking` the set-user-ID, set-group-ID and sticky bits of `before` that `after`
/// lacks.
void addLackingModeBits(const struct stat& before, const struct stat& after, std::vector<std::string>& lacking);

/// The mode that a file made in the folder at `folder` with the mode 0666 gets: what the
/// folder's default ACL leaves of it, or, without one, what the process's umask leaves.
mode_t newFileMode(const std::string& folder);
}    // namespace Revududu::Filesystem::detail
