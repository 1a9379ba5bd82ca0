#pragma once

#include "platform/core/HeldLog.h"

#include <functional>
#include <optional>
#include <set>
#include <string>
#include <utility>
#include <vector>

namespace Revududu
{
/// How a collection archive's import answers what the archive lacks or cannot give, and the
/// lines it leaves for the user. Parts are named as the host names what a read dropped:
/// "mesh "a" of structure "L1"", "structure folder "docs"".
///
/// - What the metadata names and the archive lacks (a structure folder, an object's file) is
///   what the export leaves out with includeMeshes or includeImages off. The export says so in
///   the root metadata's "filesLeftOut" whenever it leaves files out: with that record, a file
///   of a group it names is not missed. The format passes over an object without its file and a
///   name in "asOrder" without its folder, and an archive may come from an older export or from
///   any writer of the format, which need not hold the files its metadata lists: anything else
///   it lacks, with the record or without, is named in one warning (warnOfMissing()), and the
///   import goes on.
/// - What the archive holds and cannot be read (a folder without metadata, a file its reader
///   refuses or that does not inflate) refuses the import with the format's own error, unless
///   the import recovers what it can read: then it is dropped and listed.
class ArchiveDamage
{
public:
    /// For an import that recovers what it can read (IoAlgorithm::setRecoverReadable) or not,
    /// with nothing noted yet.
    void reset(bool recover);

    /// The groups ("Meshes", "Images") of the root metadata's "filesLeftOut"; none when the
    /// archive has no such record.
    void setFilesLeftOut(const std::optional<std::vector<std::string>>& groups);

    /// The metadata names something the archive lacks: `line` names it and says so ("mesh "a"
    /// of structure "L1": its file <path> is missing from the archive"); `group` is the group of
    /// its file, empty for a structure folder.
    void missing(const std::string& group, const std::string& line);
    /// `part` is in the archive and cannot be read, for `why`. Recovering, it is left out and
    /// listed, and true comes back; otherwise the import is refused with the format's `error`
    /// and `cause` (refuse(); `why` when none is given), and false comes back.
    [[nodiscard]] bool unreadable(const std::string& part, const std::string& why, const std::string& error,
                                  const std::string& cause = {});
    /// The import fails: logs the format's `error` and keeps `cause`, what the error does not
    /// say of why, for refusalCause().
    void refuse(const std::string& error, const std::string& cause);
    /// Why the import was refused, beyond its error; empty when it was not (IoAlgorithm::failureCause).
    const std::string& refusalCause() const { return m_refusalCause; }

    /// Runs `read`, which reads the extracted file at `path`, logs why it fails and says whether
    /// it succeeded. When it fails, the last error it logged becomes `why`, the reason a line
    /// naming what is left out, or a refusal, gives (without "Cannot read <path>: ", as the path
    /// goes with the extraction folder); recovering, its errors are not logged, so that a
    /// recovered import logs no error.
    template <class Read>
    bool readHoldingErrors(const std::string& path, std::string& why, Read&& read) const
    {
        HeldLog held;
        const bool succeeded = read();
        if (!succeeded)
            why = held.lastError();
        if (succeeded || !m_recover)
            held.release();
        else
            held.discard();
        if (const std::string prefix = "Cannot read " + path + ": "; why.starts_with(prefix))
            why.erase(0, prefix.size());
        return succeeded;
    }

    /// Logs, as one warning, what the archive lacks without saying that it left it out: the
    /// first few, then how many more. Nothing when it lacks nothing.
    void warnOfMissing() const;
    /// What the import left out, one line each: "<part>: <why>".
    const std::vector<std::string>& dropped() const { return m_dropped; }

private:
    /// Whether the archive says that it left out the files of the group on purpose.
    bool leftOutOnPurpose(const std::string& group) const;

    bool m_recover = false;
    // A set: the record is another writer's to fill, and each object missing its file asks it.
    std::optional<std::set<std::string, std::less<>>> m_filesLeftOut;
    std::vector<std::string> m_dropped;
    std::vector<std::string> m_missingUnsaid;
    std::string m_refusalCause;
};
}    // namespace Revududu
