// Which entries of an archive may be extracted by their names: where each lands below the
// target, and whether it lands there alone.
#include "platform/core/ZipArchive.h"

#include <zip.h>

#include <sys/stat.h>

#include <algorithm>
#include <iterator>

namespace Revududu::Compression::zip
{
namespace
{
/// "/", and "\" too: Windows tools extract "a\b" as "a/b", so that a ".." between backslashes
/// leaves the target there.
bool isEntryNameSeparator(char c)
{
    return c == '/' || c == '\\';
}

/// The path below the target that an entry of that name lands on here: its components without
/// the empty ones (of a repeated or trailing "/") and ".", which the file system passes over.
/// A leading "/" is kept, so that an absolute name stays apart and is refused as such.
std::string entryLandingPath(std::string_view name)
{
    std::string path = name.starts_with('/') ? "/" : "";
    std::size_t start = 0;
    while (start <= name.size())
    {
        const std::size_t end = std::min(name.find('/', start), name.size());
        const std::string_view component = name.substr(start, end - start);
        if (!component.empty() && component != ".")
        {
            if (!path.empty() && path.back() != '/')
                path += '/';
            path += component;
        }
        start = end + 1;
    }
    return path;
}
}    // namespace

bool isAbsoluteEntryName(std::string_view name)
{
    return !name.empty() && (isEntryNameSeparator(name.front()) || (name.size() > 1 && name[1] == ':'));
}

bool ZipArchive::isFolderEntry(const std::string& name)
{
    return !name.empty() && isEntryNameSeparator(name.back());
}

std::string ZipArchive::repeatedEntryReason() const
{
    if (!m_archive)
        return {};
    struct Landing
    {
        std::string path;
        std::string name;
    };
    std::vector<Landing> landings;
    const zip_int64_t count = zip_get_num_entries(m_archive, 0);
    for (zip_int64_t i = 0; i < count; ++i)
        if (const char* name = zip_get_name(m_archive, zip_uint64_t(i), ZIP_FL_ENC_RAW))
            landings.push_back({entryLandingPath(name), name});
    // Stable, so that the two entries are named in archive order.
    std::stable_sort(landings.begin(), landings.end(),
                     [](const Landing& a, const Landing& b) { return a.path < b.path; });
    const auto repeated = std::adjacent_find(landings.begin(), landings.end(),
                                             [](const Landing& a, const Landing& b) { return a.path == b.path; });
    if (repeated == landings.end())
        return {};
    const std::string& first = repeated->name;
    const std::string& second = std::next(repeated)->name;
    return (first == second ? "it holds two entries named \"" + first + "\""
                            : "it holds two entries that land on one path, \"" + first + "\" and \"" + second + "\"") +
           ", of which tools read either";
}

std::string ZipArchive::unsafeReason(long long index, const std::string& name) const
{
    if (name.empty())
        return "it has no name";
    if (isAbsoluteEntryName(name))
        return "its path is absolute";
    std::size_t start = 0;
    while (start <= name.size())
    {
        std::size_t end = start;
        while (end < name.size() && !isEntryNameSeparator(name[end]))
            ++end;
        if (name.compare(start, end - start, "..") == 0 && end - start == 2)
            return "its path leaves the target directory";
        start = end + 1;
    }
    zip_uint8_t system = 0;
    zip_uint32_t attributes = 0;
    if (zip_file_get_external_attributes(m_archive, zip_uint64_t(index), 0, &system, &attributes) == 0 &&
        system == ZIP_OPSYS_UNIX && ((attributes >> 16) & S_IFMT) == S_IFLNK)
        return "it is a symbolic link";
    return "";
}
}    // namespace Revududu::Compression::zip
