#include "platform/core/TemporaryDirectory.h"

#include "platform/core/ProgressCounter.h"

#include <cstdlib>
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
    std::string pattern = (Path(base) / "revududu-XXXXXX").string();
    // mkdtemp picks a name nobody has and makes the directory in one step (mode 0700).
    if (::mkdtemp(pattern.data()))
        m_path = Path(pattern);
}

TemporaryDirectory::~TemporaryDirectory()
{
    if (m_policy != RemoveOnDestruction || m_path.empty())
        return;
    std::error_code ec;
    if (m_removalProgress)
    {
        std::vector<std::filesystem::path> children;
        for (const auto& child : std::filesystem::directory_iterator(m_path.string(), ec))
            children.push_back(child.path());
        ProgressCounter removing(m_removalProgress, children.size(), "Removing " + m_path.string());
        for (const std::filesystem::path& child : children)
        {
            std::filesystem::remove_all(child, ec);
            removing.add();
        }
    }
    std::filesystem::remove_all(m_path.string(), ec);
}
}    // namespace Revududu::Filesystem
