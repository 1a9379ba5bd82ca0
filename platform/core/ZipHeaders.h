#pragma once

#include "platform/core/Expected.h"

#include <cstdint>
#include <iosfwd>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

// What the headers of a zip archive store that libzip does not tell, read from the file itself:
// names byte for byte (libzip puts a space for each NUL byte), what tells how they are encoded,
// and the local headers (libzip does not compare their names with the central directory's).
namespace Revududu::Compression::zip::detail
{
/// Info-ZIP's Unicode Path extra field (0x7075): the entry's name in UTF-8, which holds only
/// while the header stores the name it was made for, whose CRC-32 it carries.
struct UnicodePath
{
    std::uint32_t storedNameCrc = 0;
    std::string name;
};

/// What a header stores of an entry's name: its bytes, whether they are flagged as UTF-8
/// (general purpose bit 11), and the Unicode Path field the header carries, if any.
struct StoredName
{
    std::string bytes;
    bool utf8 = false;
    std::optional<UnicodePath> unicodePath;
};

/// One entry as the central directory records it: where its record lies in the file, its name, the
/// system it was made on (the host of "version made by", which tells how an unflagged name is
/// encoded), its comment, its compression method, where its local header lies, and its CRC and
/// sizes, by which it is matched to libzip's entry of the same index.
struct CentralRecord
{
    std::uint64_t recordAt = 0;
    StoredName name;
    std::string comment;
    std::uint8_t madeBy = 0;
    std::uint16_t method = 0;
    std::uint64_t localHeaderOffset = 0;
    std::uint32_t crc = 0;
    std::uint64_t compressedSize = 0;
    std::uint64_t inflatedSize = 0;
};

/// The central directory of the archive in `file`, its records in archive order, as unzip and
/// Python's zipfile find it: placed by the last end record (the last signature with a whole
/// record after it, in the file's last 64 KiB and 22 bytes), with its Zip64 form right before its
/// locator, as both look for it from the end of the file back. Why not, after "Zip archive
/// inconsistent: ", where the tools could read different archives in it or libzip cannot read it:
/// there is no such record (noEndRecord), or zipfile takes another signature for the end record
/// (one in its comment, or in its own numbers when bytes follow it), or an earlier end record whose
/// comment runs to the end of the file, as an end record's does, places another directory (the
/// format reads that one, the tools the last), or its Zip64 end-record locator points elsewhere
/// than right before itself (zipfile reads the Zip64 end record there, unzip and libzip where the
/// locator points), or the Zip64 end record places another directory than it, or the comment it
/// gives runs past the end of the file, or it places the directory outside the file, or where the
/// tools find another directory (they take it to end where its end record begins, as a
/// self-extracting archive whose offsets were not adjusted needs), or bytes lie between the
/// directory and its end record, or the directory's bytes are not records back to back, as many
/// as the end record counts. What is read lies in the file: no
/// claimed size makes it read more, and an open reads a few bytes for each end-record signature
/// in the file's last 64 KiB beside the directory.
Utils::Expected<std::vector<CentralRecord>, std::string> readCentralDirectory(std::istream& file);
/// Why readCentralDirectory() finds no archive in a file: no end-record signature with a whole
/// record after it lies near its end.
inline constexpr const char* noEndRecord = "it has no end record";
/// Why an archive is not opened whose directory the tools find in one place and libzip in another.
inline constexpr const char* eitherDirectory =
    "more than one central directory could be meant, and readers take different ones";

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
    /// The name that the local header at `offset` stores; none when no local header lies there.
    std::optional<StoredName> read(std::uint64_t offset);

private:
    /// The `size` bytes at `offset`, from the window, which moves there when it does not hold
    /// them; empty when the file ends before.
    std::optional<std::string_view> bytesAt(std::uint64_t offset, std::size_t size);

    std::istream& m_file;
    std::string m_window;
    std::uint64_t m_windowStart = 0;
};

/// A stored name as text (UTF-8), as unzip and libzip read it: the name of its Unicode Path
/// field when the field's CRC is that of the stored bytes (and the name is UTF-8); else the bytes
/// as they are when flagged as UTF-8, and when they are UTF-8 made on any system but the
/// DOS-family ones (MS-DOS/FAT, OS/2 HPFS, NTFS, VFAT: Info-ZIP's zip on Linux stores UTF-8
/// without the flag); else in code page 437, as Windows' built-in compression writes them (its
/// bytes below 0x80 as ASCII). `madeBy` is the entry's host system.
std::string entryNameText(const StoredName& name, std::uint8_t madeBy);
/// The stored bytes as text, as tools read them that pass over the Unicode Path field.
std::string storedNameText(const StoredName& name, std::uint8_t madeBy);
/// Why an entry of that compression method cannot be read, naming the method as unzip and
/// zipfile do, by its number and, for a method other writers use, its name: "compressed with
/// method 98 (PPMd), which this reader lacks".
std::string lackedMethod(std::uint16_t method);
/// The host system MS-DOS (FAT): read as made there, a name without the UTF-8 flag is in code
/// page 437 whatever its bytes, as Python's zipfile reads every such name.
inline constexpr std::uint8_t msDosHost = 0;
}    // namespace Revududu::Compression::zip::detail
