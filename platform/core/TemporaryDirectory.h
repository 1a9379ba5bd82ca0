#pragma once

#include "platform/core/NotCopyable.h"
#include "platform/core/Path.h"
#include "platform/core/UnfinishedFile.h"

namespace Revududu
{
class Progress;
}

namespace Revududu::Filesystem
{
/// A fresh, empty directory of its own, made when constructed: "revududu-" and 16 hex digits,
/// mode 0700.
///
/// It is made below `parent`, or below the system's temporary directory when `parent` is
/// empty. With policy RemoveOnDestruction (1) the directory and everything in it are removed
/// when this object is destroyed, and also when the process is interrupted while it lives (it
/// is an UnfinishedFile); with KeepOnDestruction (0) they stay.
class TemporaryDirectory : Utils::NotCopyable
{
public:
    enum Policy : int
    {
        KeepOnDestruction = 0,
        RemoveOnDestruction = 1,
    };

    explicit TemporaryDirectory(const Path& parent = Path(), int policy = RemoveOnDestruction);
    ~TemporaryDirectory();

    /// Whether the directory could be made.
    bool isValid() const { return !m_path.empty(); }
    /// The directory; empty when it could not be made.
    const Path& path() const { return m_path; }
    /// Where the removal on destruction reports, entry by entry of the directory (not owned;
    /// null for nowhere): tens of thousands of files take as long to remove as to write.
    void reportRemovalTo(Progress* progress) { m_removalProgress = progress; }

private:
    Path m_path;
    int m_policy;
    UnfinishedFile m_unfinished;
    Progress* m_removalProgress = nullptr;
};
}    // namespace Revududu::Filesystem
