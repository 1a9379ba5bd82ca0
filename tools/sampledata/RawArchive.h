#pragma once

#include <cstdint>
#include <optional>
#include <string>
#include <vector>

namespace Revududu::SampleData
{
/// One entry of an archive made with libzip alone: its name (stored byte for byte), its content,
/// whether it is stored as a symbolic link, and the size the archive declares for it once
/// inflated when that is to lie (as in a zip bomb that hides its size). Stored byte by byte
/// (makeStoredArchive() only), it may also store its name as other tools do: a local header that
/// names it otherwise, another system that made it, a UTF-8 flag set otherwise than libzip sets
/// it, extra fields (the same in the local header unless given otherwise), a compression method
/// that its content, stored as given, is not in, a comment of its own.
struct RawEntry
{
    std::string name = {};
    std::string content = {};
    bool link = false;
    std::optional<std::uint32_t> declaredSize = std::nullopt;
    std::optional<std::string> localName = std::nullopt;
    /// The host of "version made by": Unix (3) as libzip writes it on Linux; MS-DOS (0) as
    /// Windows' built-in compression writes it.
    std::uint8_t madeBy = 3;
    /// Whether the name is flagged as UTF-8; unset, when it is UTF-8 beyond ASCII, as libzip flags
    /// it.
    std::optional<bool> utf8Flag = std::nullopt;
    std::string extraFields = {};
    std::optional<std::string> localExtraFields = std::nullopt;
    /// The compression method the headers give; 0, stored, is what the content is.
    std::uint16_t method = 0;
    /// The entry's comment, in its central directory record.
    std::string comment = {};
};

/// Info-ZIP's Unicode Path extra field that gives an entry stored as `storedName` the name
/// `name`: it holds the CRC-32 of the stored name, by which readers tell whether it still holds.
std::string unicodePathField(const std::string& storedName, const std::string& name);

/// Writes an archive holding exactly these entries, in order, with libzip alone, so that an
/// archive the plug-in would never write (climbing or absolute names, links) can be made.
/// False when libzip refuses an entry (a name it has already, or one holding a NUL byte), an
/// entry stores its name otherwise than libzip does, or libzip cannot write the file.
bool makeRawArchive(const std::string& path, const std::vector<RawEntry>& entries);

/// Writes an archive holding exactly these entries, in order, stored as they are, byte by byte
/// without libzip, which refuses some: names that repeat or hold a NUL byte, local headers that
/// name an entry otherwise; and names stored as other tools store them (see RawEntry); and the
/// archive's comment after its end record. False when the file cannot be written.
bool makeStoredArchive(const std::string& path, const std::vector<RawEntry>& entries,
                       const std::string& comment = {});

/// An archive of these entries as makeStoredArchive() stores them, in parts: the entries (each
/// local header followed by its content, from offset 0), and the central directory's record of
/// each, which refer to them there.
struct StoredArchiveParts
{
    std::string entries;
    std::vector<std::string> records;
};
StoredArchiveParts storedArchiveParts(const std::vector<RawEntry>& entries);

/// An end record that counts `count` entries in a central directory of `size` bytes at `offset`,
/// followed by the archive's comment.
std::string endRecord(std::uint32_t count, std::uint32_t size, std::uint32_t offset, const std::string& comment = {});

/// A Zip64 end record that counts `count` entries in a central directory of `size` bytes at
/// `offset`, and a Zip64 end-record locator that points at one at `at`: what comes before an end
/// record whose fields are too small for the directory.
std::string zip64EndRecord(std::uint64_t count, std::uint64_t size, std::uint64_t offset);
std::string zip64Locator(std::uint64_t at);

/// Writes an archive that reads as `first` to a reader that takes the end record the format
/// places (whose comment runs to the end of the file) and as `second` to one that takes the last
/// end record, as unzip and Python's zipfile do: the comment of the end record of `first` holds a
/// central directory of `second` and its end record. The entries of `second` lie first. False when
/// the file cannot be written.
bool makeArchiveEndingTwice(const std::string& path, const std::vector<RawEntry>& first,
                            const std::vector<RawEntry>& second);

/// The bytes the entry takes in the archive, as the archive declares them (0 when there is no
/// such entry): what the bounds on inflating it are measured against.
std::uint64_t compressedSizeOf(const std::string& path, const std::string& entry);
}    // namespace Revududu::SampleData
