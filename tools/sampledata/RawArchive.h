#pragma once

#include <string>
#include <vector>

namespace Revududu::SampleData
{
/// One entry of an archive made with libzip alone: its name (stored byte for byte), its content
/// and whether it is stored as a symbolic link.
struct RawEntry
{
    std::string name;
    std::string content;
    bool link = false;
};

/// Writes an archive holding exactly these entries, in order, with libzip alone, so that an
/// archive the plug-in would never write (climbing or absolute names, links) can be made.
/// False when libzip refuses an entry or cannot write the file.
bool makeRawArchive(const std::string& path, const std::vector<RawEntry>& entries);
}    // namespace Revududu::SampleData
