#include "platform/core/TemporaryDirectory.h"

#include "platform/core/Filesystem.h"
#include "platform/core/ProgressCounter.h"
#include "platform/core/TreeRemoval.h"

#include <sys/stat.h>

#include <cerrno>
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
    for (int attempt = 0; attempt < 100; ++attempt)
    {
        const std::string candidate = (Path(base) / ("revududu-" + uniqueNamePart())).string();
        // Tracked before it is made, so that an interruption finds it whenever it is there.
        if (m_policy == RemoveOnDestruction)
            m_unfinished.track(candidate);
        if (::mkdir(candidate.c_str(), 0700) == 0)
        {
            m_path = Path(candidate);
            return;
        }
        const int reason = errno;
        m_unfinished.untrack();
        if (reason != EEXIST)
            return;
    }
}

TemporaryDirectory::~TemporaryDirectory()
{
    if (m_policy != RemoveOnDestruction || m_path.empty())
        return;
    // Still tracked while it goes: an interruption meanwhile finishes the removal.
    if (m_removalProgress)
    {
        std::error_code ec;
        std::vector<std::string> children;
        for (const auto& child : std::filesystem::directory_iterator(m_path.string(), ec))
            children.push_back(child.path().string());
        ProgressCounter removing(m_removalProgress, children.size(), "Removing " + m_path.string());
        for (const std::string& child : children)
        {
            removeTree(child.c_str());
            removing.add();
        }
    }
    removeTree(m_path.string().c_str());
}
}    // namespace Revududu::Filesystem
