/*
 * Makes a uniquely named directory on construction and, if the policy asks for it, removes the
 * tree on destruction. The path stays empty when creation fails, and the destructor then does
 * nothing.
 */
#include "platform/core/TemporaryDirectory.h"

#include "platform/core/Directory.h"
#include "platform/core/Filesystem.h"
#include "platform/core/ProgressCounter.h"
#include "platform/core/TreeRemoval.h"

#include <fcntl.h>
#include <sys/stat.h>

#include <filesystem>
#include <string>
#include <system_error>
#include <vector>

namespace Revududu::Filesystem
{
TemporaryDirectory::TemporaryDirectory(const Path& parent, int policy)
    : m_policy(policy)
{
    std::error_code ec;
    std::string base = parent.empty() ? std::filesystem::temp_directory_path(ec).string() : parent.string();
    if (ec || base.empty())
        base = "/tmp";
    // Without the removing policy nothing is tracked, so an interruption leaves the directory in
    // place too.
    UnfinishedFile* tracking = m_policy == RemoveOnDestruction ? &m_unfinished : nullptr;
    // mkdir fails on a name that exists, so testing a candidate and claiming it are one step.
    m_path = Path(createUniquelyNamed(AT_FDCWD, (Path(base) / "revududu-").string(), "", tracking,
                                      [](const char* candidate) { return ::mkdir(candidate, 0700) == 0; }));
}

TemporaryDirectory::~TemporaryDirectory()
{
    if (m_policy != RemoveOnDestruction || m_path.empty())
        return;
    // Still tracked while it goes: an interruption meanwhile finishes the removal.
    if (m_removalProgress)
    {
        // The entries are listed beforehand because the counter needs their number.
        const std::vector<Path> children = Directory(m_path).scan({}, Directory::Unsorted);
        ProgressCounter removing(m_removalProgress, children.size(), "Removing " + m_path.string());
        for (const Path& child : children)
        {
            removeTree(child.string().c_str());
            removing.add();
        }
    }
    // Takes the whole tree when no progress is set, otherwise the directory itself and whatever
    // the loop left in it.
    removeTree(m_path.string().c_str());
}
}    // namespace Revududu::Filesystem
