#include "platform/core/TemporaryDirectory.h"

#include <cstdlib>
#include <filesystem>
#include <string>
#include <system_error>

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
    if (m_policy == RemoveOnDestruction && !m_path.empty())
    {
        std::error_code ec;
        std::filesystem::remove_all(m_path.string(), ec);
    }
}
}    // namespace Revududu::Filesystem
