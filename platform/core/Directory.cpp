/*
 * Lists a directory's direct entries, filtering each as it is read and sorting the accepted ones
 * at the end.
 */
#include "platform/core/Directory.h"

#include <algorithm>
#include <filesystem>
#include <system_error>

namespace Revududu::Filesystem
{
std::vector<Path> Directory::scan(const Filter& filter, int sortOption) const
{
    std::vector<Path> entries;
    std::error_code ec;
    std::filesystem::directory_iterator it(m_path.string(), ec);
    // The error_code overloads report failure without throwing; an error midway ends the loop and
    // keeps the entries found so far.
    for (; !ec && it != std::filesystem::directory_iterator(); it.increment(ec))
    {
        Path entry = m_path / Path(it->path().filename().string());
        if (!filter || filter(entry))
            entries.push_back(std::move(entry));
    }
    if (sortOption == ByName)
        std::sort(entries.begin(), entries.end(),
                  [](const Path& a, const Path& b) { return a.filename() < b.filename(); });
    return entries;
}
}    // namespace Revududu::Filesystem
