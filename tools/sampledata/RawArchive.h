#pragma once

#include <cstdint>
#include <optional>
#include <string>
#include <vector>

namespace Revududu::SampleData
{
/// One entry of an archive made with libzip alone: its name (stored byte for byte), its content,
/// whether it is stored as a symbolic link, and the size the archive declares for it once
/// inflated when that is to lie (as in a zip bomb that hides its size).
struct RawEntry
{
    std::string name;
    std::string content;
    bool link = false;
    std::optional<std::uint32_t> declaredSize = std::nullopt;
};

/// Writes an archive holding exactly these entries, in order, with libzip alone, so that an
/// archive the plug-in would never write (climbing or absolute names, links) can be made.
/// False when libzip refuses an entry or cannot write the file.
bool makeRawArchive(const std::string& path, const std::vector<RawEntry>& entries);

/// The bytes the entry takes in the archive, as the archive declares them (0 when there is no
/// such entry): what the bounds on inflating it are measured against.
std::uint64_t compressedSizeOf(const std::string& path, const std::string& entry);
}    // namespace Revududu::SampleData
