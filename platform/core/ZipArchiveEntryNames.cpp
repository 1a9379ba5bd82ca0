// The names of an archive's entries, and which entries may be extracted by them: where each
// lands below the target, whether it lands there alone, and whether its headers agree on it.
#include "platform/core/ZipArchive.h"

#include <zip.h>

#include <sys/stat.h>

#include <algorithm>
#include <iterator>
#include <optional>
#include <utility>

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

/// The indices of the first two names that land on one path, in archive order; none when every
/// name lands apart.
std::optional<std::pair<std::size_t, std::size_t>> firstTwoOnOnePath(const std::vector<std::string>& names)
{
    struct Landing
    {
        std::string path;
        std::size_t index;
    };
    std::vector<Landing> landings;
    landings.reserve(names.size());
    for (std::size_t i = 0; i < names.size(); ++i)
        landings.push_back({entryLandingPath(names[i]), i});
    // Stable, so that the two entries are named in archive order.
    std::stable_sort(landings.begin(), landings.end(),
                     [](const Landing& a, const Landing& b) { return a.path < b.path; });
    const auto repeated = std::adjacent_find(landings.begin(), landings.end(),
                                             [](const Landing& a, const Landing& b) { return a.path == b.path; });
    if (repeated == landings.end())
        return std::nullopt;
    return std::pair(repeated->index, std::next(repeated)->index);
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
    // Read as Python's zipfile reads names too (by the flag alone, passing over the system that
    // made them and their Unicode Path field), two entries apart here may be one there.
    std::vector<std::string> flagOnly;
    flagOnly.reserve(m_directory.size());
    for (const detail::CentralRecord& record : m_directory)
        flagOnly.push_back(detail::storedNameText(record.name, detail::msDosHost));
    std::optional<std::pair<std::size_t, std::size_t>> repeated = firstTwoOnOnePath(m_names);
    if (!repeated)
        repeated = firstTwoOnOnePath(flagOnly);
    if (!repeated)
        return {};
    // Named as read here, which may tell them apart where the other reading does not.
    const std::string& first = m_names[repeated->first];
    const std::string& second = m_names[repeated->second];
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

std::string ZipArchive::otherLocalName(detail::LocalNameReader& headers, std::size_t index) const
{
    const detail::CentralRecord& record = m_directory[index];
    std::optional<detail::StoredName> local = headers.read(record.localHeaderOffset);
    if (!local)
        return {};
    // A local header without a Unicode Path field of its own is read by the central directory's,
    // which holds while it stores the same bytes: writers need not repeat it.
    if (!local->unicodePath)
        local->unicodePath = record.name.unicodePath;
    // Compared as text, as zipfile does: "é" and "\x82" are the same name flagged otherwise.
    const std::string text = detail::entryNameText(*local, record.madeBy);
    return text == m_names[index] ? std::string() : "its local header gives another name, \"" + text + "\"";
}
}    // namespace Revududu::Compression::zip
