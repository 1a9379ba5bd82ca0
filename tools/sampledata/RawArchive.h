#pragma once

#include <cstdint>
#include <optional>
#include <string>
#include <vector>

namespace Revududu::SampleData
{
/// One entry of an archive made with libzip alone: its name (stored byte for byte), its content,
/// whether it is stored as a symbolic link, the size the archive declares for it once inflated
/// when that is to lie (as in a zip bomb that hides its size), and the name its local header
/// gives when that is to differ from the central directory's (makeStoredArchive() only).
struct RawEntry
{
    std::string name;
    std::string content;
    bool link = false;
    std::optional<std::uint32_t> declaredSize = std::nullopt;
    std::optional<std::string> localName = std::nullopt;
};

/// Writes an archive holding exactly these entries, in order, with libzip alone, so that an
/// archive the plug-in would never write (climbing or absolute names, links) can be made.
/// False when libzip refuses an entry (a name it has already, or one holding a NUL byte), an
/// entry gives a local name, or libzip cannot write the file.
bool makeRawArchive(const std::string& path, const std::vector<RawEntry>& entries);

/// Writes an archive holding exactly these entries, in order, stored as they are, byte by byte
/// without libzip, which refuses some: names that repeat or hold a NUL byte, local headers that
/// name an entry otherwise. A name is flagged as UTF-8 when it is UTF-8 beyond ASCII, as libzip
/// flags it, so that one of other bytes is read in code page 437. False when the file cannot be
/// written.
bool makeStoredArchive(const std::string& path, const std::vector<RawEntry>& entries);

/// The bytes the entry takes in the archive, as the archive declares them (0 when there is no
/// such entry): what the bounds on inflating it are measured against.
std::uint64_t compressedSizeOf(const std::string& path, const std::string& entry);
}    // namespace Revududu::SampleData
