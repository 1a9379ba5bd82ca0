/*
 * Builds ZIP files in two ways and reads one figure back from them. In the first, libzip writes
 * the archive, and the finished file is patched where an entry declares a size of its own. In the
 * second, headers, directory records and end records are put together as strings of little-endian
 * numbers. There, storedArchiveParts() keeps the entries and their directory records apart, so
 * that callers can place directories and end records as they need. The offsets in those records
 * count from the first byte of the entries.
 */
#include "tools/sampledata/RawArchive.h"

#include <zip.h>
#include <zlib.h>

#include <sys/stat.h>

#include <algorithm>
#include <fstream>
#include <iterator>

namespace Revududu::SampleData
{
namespace
{
// Adds up `width` bytes, at most 4, lowest first: 50 4b 05 06 gives 0x06054b50. The step through
// uint8_t keeps a byte of 0x80 or more from being sign-extended over the higher ones. The caller
// must have checked that the bytes lie within the string.
std::uint32_t readNumber(const std::string& bytes, std::size_t at, std::size_t width)
{
    std::uint32_t value = 0;
    for (std::size_t i = 0; i < width; ++i)
        value |= std::uint32_t(std::uint8_t(bytes[at + i])) << (8 * i);
    return value;
}

/// The little-endian bytes of a number `width` bytes wide.
std::string littleEndian(std::uint32_t value, std::size_t width)
{
    // The width may be at most 4, as a 32-bit value cannot be shifted by 32; wider numbers are
    // split by the callers. Higher bytes that do not fit are dropped: 0x10005 in two bytes gives
    // 5.
    std::string bytes(width, '\0');
    for (std::size_t i = 0; i < width; ++i)
        bytes[i] = char((value >> (8 * i)) & 0xff);
    return bytes;
}

// Overwrites four bytes with four, so the string keeps its length and the offsets stored in it
// still hold.
void writeNumber(std::string& bytes, std::size_t at, std::uint32_t value)
{
    bytes.replace(at, 4, littleEndian(value, 4));
}

/// Writes the declared inflated sizes of the entries that give one into the archive's local and
/// central headers; false when the archive's layout is not the plain one libzip writes.
bool declareSizes(const std::string& path, const std::vector<RawEntry>& entries)
{
    std::string bytes;
    {
        // The block closes the input before the same path is opened for writing below.
        std::ifstream in(path, std::ios::binary);
        bytes.assign(std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>());
    }
    constexpr std::size_t endRecordBytes = 22;
    // An end record is 22 bytes long only without a comment, so an archive that ends in a comment
    // is turned down here.
    if (bytes.size() < endRecordBytes || readNumber(bytes, bytes.size() - endRecordBytes, 4) != 0x06054b50)
        return false;
    std::size_t header = readNumber(bytes, bytes.size() - endRecordBytes + 16, 4);
    // Pairs the n-th directory record with the n-th entry, so the entries must come in the order
    // in which they were added to the archive.
    for (const RawEntry& entry : entries)
    {
        if (header + 46 > bytes.size() || readNumber(bytes, header, 4) != 0x02014b50)
            return false;
        if (entry.declaredSize)
        {
            // The inflated size stands at 24 in the directory record and at 22 in the local header
            // that the record points to. Both are changed so that they agree; the compressed size
            // and the CRC stay as written.
            const std::size_t local = readNumber(bytes, header + 42, 4);
            if (local + 30 > bytes.size())
                return false;
            writeNumber(bytes, header + 24, *entry.declaredSize);
            writeNumber(bytes, local + 22, *entry.declaredSize);
        }
        // A record is 46 bytes and then its name, extra fields and comment: with the name
        // "metadata.json" alone, the next one starts 59 bytes on.
        header += 46 + readNumber(bytes, header + 28, 2) + readNumber(bytes, header + 30, 2) +
                  readNumber(bytes, header + 32, 2);
    }
    std::ofstream out(path, std::ios::binary | std::ios::trunc);
    out.write(bytes.data(), std::streamsize(bytes.size()));
    return bool(out);
}

/// Whether the name is UTF-8 holding more than ASCII.
bool isUtf8BeyondAscii(const std::string& name)
{
    bool beyondAscii = false;
    for (std::size_t i = 0; i < name.size();)
    {
        const auto lead = std::uint8_t(name[i]);
        // The lead byte's high bits give the sequence's length: 0xc3, as in "é", gives 2, while
        // 0x82 is a continuation byte and gives 0, so that a name starting with it is not UTF-8.
        const std::size_t length = lead < 0x80        ? 1
                                   : lead >> 5 == 0x6  ? 2
                                   : lead >> 4 == 0xe  ? 3
                                   : lead >> 3 == 0x1e ? 4
                                                       : 0;
        // The loop keeps i below the size, so the subtraction cannot wrap; a sequence cut off by
        // the end of the name fails here.
        if (length == 0 || name.size() - i < length)
            return false;
        for (std::size_t k = 1; k < length; ++k)
            if (std::uint8_t(name[i + k]) >> 6 != 0x2)
                return false;
        beyondAscii = beyondAscii || length > 1;
        i += length;
    }
    return beyondAscii;
}

/// The central directory of the records from `begin` to `end`.
std::string directoryOf(const std::vector<std::string>& records, std::size_t begin, std::size_t end)
{
    std::string directory;
    for (std::size_t i = begin; i < end; ++i)
        directory += records[i];
    return directory;
}
}    // namespace

bool makeRawArchive(const std::string& path, const std::vector<RawEntry>& entries)
{
    // Turns down what the libzip path cannot express before the file is touched. A NUL must be
    // caught here, since c_str() below would silently cut the name at it.
    if (std::any_of(entries.begin(), entries.end(), [](const RawEntry& e) {
            return e.localName || e.name.find('\0') != std::string::npos || e.madeBy != RawEntry().madeBy ||
                   e.utf8Flag || !e.extraFields.empty() || e.localExtraFields || e.method != 0 || !e.comment.empty();
        }))
        return false;
    int error = 0;
    zip_t* archive = zip_open(path.c_str(), ZIP_CREATE | ZIP_TRUNCATE, &error);
    if (!archive)
        return false;
    for (const RawEntry& entry : entries)
    {
        // The last argument leaves the buffer with the entry, and libzip reads it only in
        // zip_close(), so the entries must stay unchanged until then.
        zip_source_t* source = zip_source_buffer(archive, entry.content.data(), entry.content.size(), 0);
        const zip_int64_t index = zip_file_add(archive, entry.name.c_str(), source, ZIP_FL_ENC_RAW);
        if (index < 0)
        {
            // The archive owns the source only once the entry is added; after a failure, such as a
            // repeated name, it is still ours to free.
            zip_source_free(source);
            zip_discard(archive);
            return false;
        }
        // Unix keeps the file mode in the upper 16 bits of the attributes: S_IFLNK | 0777 is
        // 0xa1ff, which gives 0xa1ff0000. The entry's content is then the link's target.
        if (entry.link)
            zip_file_set_external_attributes(archive, zip_uint64_t(index), 0, ZIP_OPSYS_UNIX,
                                             zip_uint32_t(S_IFLNK | 0777) << 16);
    }
    // libzip writes the file only here, so the declared sizes can be patched only afterwards.
    if (zip_close(archive) != 0)
        return false;
    return std::none_of(entries.begin(), entries.end(), [](const RawEntry& e) { return e.declaredSize.has_value(); }) ||
           declareSizes(path, entries);
}

std::string unicodePathField(const std::string& storedName, const std::string& name)
{
    // The CRC is taken over the stored name, not the new one. The length counts the version byte,
    // the CRC and the name, but not the four bytes of tag and length: a name of 16 bytes gives 21,
    // in a field of 25.
    const auto crc =
        std::uint32_t(crc32(0, reinterpret_cast<const Bytef*>(storedName.data()), uInt(storedName.size())));
    return littleEndian(0x7075, 2) + littleEndian(std::uint32_t(5 + name.size()), 2) + '\1' + littleEndian(crc, 4) +
           name;
}

StoredArchiveParts storedArchiveParts(const std::vector<RawEntry>& entries)
{
    // Bit 11 flags a name as UTF-8. It is worked out for the name each header holds, so the two
    // headers of an entry may differ unless utf8Flag settles both.
    const auto flags = [](const RawEntry& entry, const std::string& name) {
        return littleEndian(entry.utf8Flag.value_or(isUtf8BeyondAscii(name)) ? 1 << 11 : 0, 2);
    };
    StoredArchiveParts parts;
    for (const RawEntry& entry : entries)
    {
        // value_or() returns a temporary, which the reference keeps alive to the end of the loop's
        // body.
        const std::string& localName = entry.localName.value_or(entry.name);
        const auto size = std::uint32_t(entry.content.size());
        // The CRC, the size stored and the size declared.
        const std::string checked =
            littleEndian(std::uint32_t(crc32(0, reinterpret_cast<const Bytef*>(entry.content.data()), uInt(size))), 4) +
            littleEndian(size, 4) + littleEndian(entry.declaredSize.value_or(size), 4);
        // At 1980-01-01 00:00: the method, the time and the date.
        const std::string method = littleEndian(entry.method, 2) + littleEndian(0, 2) + littleEndian(0x21, 2);
        const std::uint32_t mode = entry.link ? S_IFLNK | 0777 : S_IFREG | 0644;
        const std::string localExtra = entry.localExtraFields.value_or(entry.extraFields);
        // The record must be built before the entry is appended, as the size of parts.entries is
        // at this point the offset of its local header. After a first entry with a 13-byte name,
        // 100 bytes of content and no extra fields, the second one's offset is 30 + 13 + 100 =
        // 143.
        parts.records.push_back(littleEndian(0x02014b50, 4) + littleEndian((std::uint32_t(entry.madeBy) << 8) | 20, 2) +
                                littleEndian(20, 2) + flags(entry, entry.name) + method + checked +
                                littleEndian(std::uint32_t(entry.name.size()), 2) +
                                littleEndian(std::uint32_t(entry.extraFields.size()), 2) +
                                littleEndian(std::uint32_t(entry.comment.size()), 2) + std::string(4, '\0') +
                                littleEndian(mode << 16, 4) + littleEndian(std::uint32_t(parts.entries.size()), 4) +
                                entry.name + entry.extraFields + entry.comment);
        parts.entries += littleEndian(0x04034b50, 4) + littleEndian(20, 2) + flags(entry, localName) + method + checked +
                         littleEndian(std::uint32_t(localName.size()), 2) +
                         littleEndian(std::uint32_t(localExtra.size()), 2) + localName + localExtra + entry.content;
    }
    return parts;
}

std::string endRecord(std::uint32_t count, std::uint32_t size, std::uint32_t offset, const std::string& comment)
{
    // The four zero bytes are the disk numbers, and the count appears twice, for this disk and for
    // all. The comment must be shorter than 65536 bytes for its two-byte length to hold.
    return littleEndian(0x06054b50, 4) + littleEndian(0, 4) + littleEndian(count, 2) + littleEndian(count, 2) +
           littleEndian(size, 4) + littleEndian(offset, 4) + littleEndian(std::uint32_t(comment.size()), 2) + comment;
}

std::string zip64EndRecord(std::uint64_t count, std::uint64_t size, std::uint64_t offset)
{
    const auto wide = [](std::uint64_t value) {
        return littleEndian(std::uint32_t(value), 4) + littleEndian(std::uint32_t(value >> 32), 4);
    };
    // Made by and needed: version 4.5, Zip64's; no disks.
    return littleEndian(0x06064b50, 4) + wide(44) + littleEndian(45, 2) + littleEndian(45, 2) + std::string(8, '\0') +
           wide(count) + wide(count) + wide(size) + wide(offset);
}

std::string zip64Locator(std::uint64_t at)
{
    return littleEndian(0x07064b50, 4) + littleEndian(0, 4) + littleEndian(std::uint32_t(at), 4) +
           littleEndian(std::uint32_t(at >> 32), 4) + littleEndian(1, 4);
}

bool makeStoredArchive(const std::string& path, const std::vector<RawEntry>& entries, const std::string& comment)
{
    const StoredArchiveParts parts = storedArchiveParts(entries);
    const std::string directory = directoryOf(parts.records, 0, parts.records.size());
    std::ofstream out(path, std::ios::binary | std::ios::trunc);
    out << parts.entries << directory
        << endRecord(std::uint32_t(entries.size()), std::uint32_t(directory.size()), std::uint32_t(parts.entries.size()),
                     comment);
    return bool(out);
}

bool makeArchiveEndingTwice(const std::string& path, const std::vector<RawEntry>& first,
                            const std::vector<RawEntry>& second)
{
    // Both directories point into one run of entries, so the order here only decides where the
    // records are split: those of `second` come first.
    std::vector<RawEntry> entries = second;
    entries.insert(entries.end(), first.begin(), first.end());
    const StoredArchiveParts parts = storedArchiveParts(entries);
    const std::string secondDirectory = directoryOf(parts.records, 0, second.size());
    const std::string firstDirectory = directoryOf(parts.records, second.size(), entries.size());
    // With 1000 bytes of entries and a first directory of 120, that directory starts at 1000 and
    // the second at 1000 + 120 + 22 = 1142.
    const auto firstAt = std::uint32_t(parts.entries.size());
    // The second directory follows the first one's end record, of 22 bytes before its comment.
    const auto secondAt = std::uint32_t(firstAt + firstDirectory.size() + 22);
    const std::string secondEnd = endRecord(std::uint32_t(second.size()), std::uint32_t(secondDirectory.size()), secondAt);
    std::ofstream out(path, std::ios::binary | std::ios::trunc);
    out << parts.entries << firstDirectory
        << endRecord(std::uint32_t(first.size()), std::uint32_t(firstDirectory.size()), firstAt,
                     secondDirectory + secondEnd);
    return bool(out);
}

std::uint64_t compressedSizeOf(const std::string& path, const std::string& entry)
{
    int error = 0;
    zip_t* archive = zip_open(path.c_str(), ZIP_RDONLY, &error);
    if (!archive)
        return 0;
    zip_stat_t stat;
    zip_stat_init(&stat);
    // The size counts only when libzip marks it as valid. The result is also 0 when the archive
    // cannot be opened.
    const bool found = zip_stat(archive, entry.c_str(), 0, &stat) == 0 && (stat.valid & ZIP_STAT_COMP_SIZE);
    // Closes the archive without writing; the size was copied into `stat` and outlives it.
    zip_discard(archive);
    return found ? std::uint64_t(stat.comp_size) : 0;
}
}    // namespace Revududu::SampleData
