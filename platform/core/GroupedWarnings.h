#pragma once

#include <cstdint>
#include <string>

namespace Revududu
{
/// Warnings that each name one part of what is being read, grouped by kind so that a file of
/// a hundred thousand structures warns in a screenful, not in a line per part. While one lives
/// on the thread, warn() holds the warnings; when the outermost one ends, each kind is logged as
/// its first String::namedInLongLists warnings, one line each, and one line counting the rest.
/// A file's reader holds one for the whole file, and so the parts of all its structures, and of
/// the files nested in its blocks, group together; a reader of one part (a structure) holds one
/// too, for when it is called on its own. Without one living, warn() logs at once.
///
/// Holds a few lines and a count per kind, whatever the number of warnings.
class GroupedWarnings
{
public:
    GroupedWarnings();
    /// The outermost logs what was held, kind by kind in the order of their first warnings.
    ~GroupedWarnings();
    GroupedWarnings(const GroupedWarnings&) = delete;
    GroupedWarnings& operator=(const GroupedWarnings&) = delete;

    /// The warning "<owner><line>" in `category` (owner "structure 0 (\"L1\"), ", line "group
    /// \"a\": kept unread, ..."), of the kind that `rest` names for the line counting those
    /// beyond the first few: "<owner><count> more <rest>" when they all have the one owner
    /// ("structure 0 (\"L1\"), 1,000 more parts: kept unread, ..."), else "<count> more <rest>".
    /// Kinds are told apart by category and `rest`.
    static void warn(const std::string& category, const std::string& owner, const std::string& line,
                     const std::string& rest);
    /// Counts `count` more warnings of the kind, beyond those named, when a reader names only the
    /// first few of what it met; logs their counting line at once when none lives.
    static void warnMore(const std::string& category, const std::string& owner, std::uint64_t count,
                         const std::string& rest);
};
}    // namespace Revududu
