#pragma once

#include <cstdint>
#include <functional>
#include <iosfwd>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

// What the headers of a zip archive store that libzip does not tell, read from the file itself:
// names byte for byte (libzip puts a space for each NUL byte), their UTF-8 flag, and the local
// headers (libzip does not compare their names with the central directory's).
namespace Revududu::Compression::zip::detail
{
/// One entry as the central directory records it: its name byte for byte, whether the name is
/// flagged as UTF-8 (general purpose bit 11), where its local header lies, and its CRC and
/// sizes, by which it is matched to libzip's entry of the same index.
struct CentralRecord
{
    std::string name;
    bool utf8 = false;
    std::uint64_t localHeaderOffset = 0;
    std::uint32_t crc = 0;
    std::uint64_t compressedSize = 0;
    std::uint64_t inflatedSize = 0;
};

/// The central directory of the archive in `file`, its `count` records in archive order: of the
/// end records in the file's last 64 KiB (with their Zip64 forms) that count as many, from the
/// last one backwards, the first whose directory reads whole and is taken by `accepts`; none
/// when there is no such one. What is read lies in the file: no claimed size makes it read more.
std::optional<std::vector<CentralRecord>>
readCentralDirectory(std::istream& file, std::uint64_t count,
                     const std::function<bool(const std::vector<CentralRecord>&)>& accepts);

/// The name that a local header stores, byte for byte, with its UTF-8 flag.
struct LocalName
{
    std::string name;
    bool utf8 = false;
};

/// Reads the names of the local headers of the archive in a file, through a window of the file
/// that it reads 64 KiB at a time: the headers of small entries lie close together, and take
/// one read for many.
class LocalNameReader
{
public:
    explicit LocalNameReader(std::istream& file)
        : m_file(file)
    {
    }
    /// The name of the local header at `offset`; none when no local header lies there.
    std::optional<LocalName> read(std::uint64_t offset);

private:
    /// The `size` bytes at `offset`, from the window, which moves there when it does not hold
    /// them; empty when the file ends before.
    std::optional<std::string_view> bytesAt(std::uint64_t offset, std::size_t size);

    std::istream& m_file;
    std::string m_window;
    std::uint64_t m_windowStart = 0;
};

/// A stored name as text (UTF-8), as the zip format and Python's zipfile read it: a name flagged
/// as UTF-8 as it is, any other in code page 437, whose bytes below 0x80 are ASCII.
std::string entryNameText(std::string_view stored, bool utf8);
}    // namespace Revududu::Compression::zip::detail
