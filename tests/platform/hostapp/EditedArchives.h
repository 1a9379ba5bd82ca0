#pragma once

// Collection archives as the host exports them, with entries removed, replaced or added: what
// damage, another writer or an attacker makes of them.
#include "platform/core/ZipArchive.h"
#include "tools/sampledata/RawArchive.h"

#include <algorithm>
#include <optional>
#include <string>
#include <utility>
#include <vector>

namespace Revududu::Testing
{
/// Entries of an archive to remove (no content) or add.
using EntryChanges = std::vector<std::pair<std::string, std::optional<std::string>>>;

/// The entries of a zip archive, with the changes.
inline std::vector<SampleData::RawEntry> entriesWith(const std::string& archive, const EntryChanges& changes)
{
    std::vector<SampleData::RawEntry> entries;
    const Compression::zip::ZipArchive zip(archive, Compression::zip::ZipArchive::OpenExisting);
    for (const std::string& name : zip.entryNames())
        if (std::none_of(changes.begin(), changes.end(), [&name](const auto& change) { return change.first == name; }))
        {
            const auto bytes = zip.extractSingle(name);
            entries.push_back({name, bytes ? std::string(bytes.value().begin(), bytes.value().end()) : std::string()});
        }
    for (const auto& [name, content] : changes)
        if (content)
            entries.push_back({name, *content});
    return entries;
}
}    // namespace Revududu::Testing
