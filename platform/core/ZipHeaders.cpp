#include "platform/core/ZipHeaders.h"

#include "platform/core/ZipFormat.h"

#include <fmt/format.h>

#include <algorithm>
#include <istream>
#include <limits>
#include <utility>

namespace Revududu::Compression::zip::detail
{
namespace
{
constexpr std::size_t endBytes = 22;
constexpr std::size_t zip64LocatorBytes = 20;
constexpr std::size_t zip64EndBytes = 56;
constexpr std::size_t centralBytes = 46;
constexpr std::size_t localBytes = 30;
constexpr std::uint64_t full16 = 0xffff;
constexpr std::uint64_t heldInZip64 = 0xffffffff;
/// How far from the end of the file readers look for the end record: Python's zipfile in the last
/// 64 KiB and 22 bytes, unzip in at least the last 66,000 bytes.
constexpr std::size_t zipfileReach = (std::size_t(1) << 16) + endBytes;
constexpr std::size_t unzipReach = 66000;
constexpr std::string_view endSignature("PK\5\6", 4);

/// The little-endian number of `width` bytes at `at`.
std::uint64_t number(std::string_view bytes, std::size_t at, std::size_t width)
{
    std::uint64_t value = 0;
    for (std::size_t i = width; i-- > 0;)
        value = value << 8 | std::uint8_t(bytes[at + i]);
    return value;
}

/// The `size` bytes at `offset` of the file; false when the file ends before.
bool readAt(std::istream& file, std::uint64_t offset, std::size_t size, std::string& bytes)
{
    if (offset > std::uint64_t(std::numeric_limits<std::streamoff>::max()))
        return false;
    bytes.resize(size);
    file.clear();
    file.seekg(std::streamoff(offset));
    file.read(bytes.data(), std::streamsize(size));
    return file && std::size_t(file.gcount()) == size;
}

/// Where an end record places the central directory, and where the record that says so lies: the
/// end record, or the Zip64 end record it takes its values from. The directory ends there.
struct DirectoryPlace
{
    std::uint64_t offset;
    std::uint64_t size;
    std::uint64_t count;
    std::uint64_t recordAt;
};

/// Whether two records place the same directory.
bool samePlace(const DirectoryPlace& a, const DirectoryPlace& b)
{
    return a.offset == b.offset && a.size == b.size && a.count == b.count;
}

/// The directory that the Zip64 end record at `at` places; none when no such record lies there.
std::optional<DirectoryPlace> zip64Place(std::istream& file, std::uint64_t at)
{
    std::string record;
    if (!readAt(file, at, zip64EndBytes, record) || number(record, 0, 4) != format::zip64EndSignature)
        return std::nullopt;
    return DirectoryPlace{number(record, 48, 8), number(record, 40, 8), number(record, 32, 8), at};
}

/// What the end record `end`, at `at` in the file, says of the central directory; with a Zip64
/// end-record locator just before it, what the Zip64 end record says, which holds what the
/// classic fields cannot. Why not, when readers could take other values: unzip and libzip read the
/// Zip64 end record where the locator points, Python's zipfile the one right before the locator
/// whatever it points at, and the two are one only where the locator points right before itself;
/// unzip takes the Zip64 values only for the end record's fields that are full, zipfile all of
/// them (a count that is the low 16 bits of the Zip64 one, as some writers leave it, reads alike).
Utils::Expected<DirectoryPlace, std::string> directoryPlace(std::istream& file, std::string_view end,
                                                            std::uint64_t at)
{
    const DirectoryPlace classic{number(end, 16, 4), number(end, 12, 4), number(end, 10, 2), at};
    std::string locator;
    if (at < zip64LocatorBytes || !readAt(file, at - zip64LocatorBytes, zip64LocatorBytes, locator) ||
        number(locator, 0, 4) != format::zip64LocatorSignature)
        return classic;
    if (at < zip64LocatorBytes + zip64EndBytes || number(locator, 8, 8) != at - zip64LocatorBytes - zip64EndBytes)
        return std::string("its Zip64 end-record locator points elsewhere than right before itself, where Python's "
                           "zipfile reads the Zip64 end record");
    const std::uint64_t beforeLocator = at - zip64LocatorBytes - zip64EndBytes;
    const std::optional<DirectoryPlace> zip64 = zip64Place(file, beforeLocator);
    if (!zip64)
        return std::string("its Zip64 end-record locator points at no Zip64 end record");
    if ((classic.offset != heldInZip64 && classic.offset != zip64->offset) ||
        (classic.size != heldInZip64 && classic.size != zip64->size) ||
        (classic.count != full16 && classic.count != (zip64->count & full16)))
        return std::string("its end record and its Zip64 end record place different central directories, and "
                           "readers take either");
    return *zip64;
}

/// Whether a central directory record begins at `offset` of the file.
bool recordBeginsAt(std::istream& file, std::uint64_t offset)
{
    std::string signature;
    return readAt(file, offset, 4, signature) && number(signature, 0, 4) == format::centralHeaderSignature;
}

/// The data of the extra field of that tag among a header's extra fields; none when they lack it.
std::optional<std::string_view> extraField(std::string_view extra, std::uint16_t tag)
{
    for (std::size_t at = 0; extra.size() - at >= 4;)
    {
        const std::size_t size = number(extra, at + 2, 2);
        if (extra.size() - at - 4 < size)
            return std::nullopt;
        if (number(extra, at, 2) == tag)
            return extra.substr(at + 4, size);
        at += 4 + size;
    }
    return std::nullopt;
}

/// Takes the values that a record marks as held in its Zip64 extra field from there: the
/// inflated size, the compressed size and the local header's offset, in that order, each only
/// when marked.
void readZip64Field(std::string_view extra, CentralRecord& record)
{
    const std::optional<std::string_view> field = extraField(extra, 0x0001);
    if (!field)
        return;
    std::size_t next = 0;
    for (std::uint64_t* value : {&record.inflatedSize, &record.compressedSize, &record.localHeaderOffset})
        if (*value == heldInZip64 && field->size() - next >= 8)
        {
            *value = number(*field, next, 8);
            next += 8;
        }
}

/// The Unicode Path field among a header's extra fields; none when they lack one of version 1,
/// the only one there is.
std::optional<UnicodePath> readUnicodePath(std::string_view extra)
{
    const std::optional<std::string_view> field = extraField(extra, 0x7075);
    if (!field || field->size() < 5 || number(*field, 0, 1) != 1)
        return std::nullopt;
    return UnicodePath{std::uint32_t(number(*field, 1, 4)), std::string(field->substr(5))};
}

/// The records the directory's bytes, at `offset` of the file, hold back to back, to their end, as
/// zipfile reads them whatever the end record counts; none when the bytes are not such records.
std::optional<std::vector<CentralRecord>> parseDirectory(std::string_view bytes, std::uint64_t offset)
{
    std::vector<CentralRecord> records;
    for (std::size_t at = 0; at < bytes.size();)
    {
        if (bytes.size() - at < centralBytes || number(bytes, at, 4) != format::centralHeaderSignature)
            return std::nullopt;
        const std::size_t nameLength = number(bytes, at + 28, 2);
        const std::size_t extraLength = number(bytes, at + 30, 2);
        const std::size_t commentLength = number(bytes, at + 32, 2);
        if (bytes.size() - at - centralBytes < nameLength + extraLength + commentLength)
            return std::nullopt;
        CentralRecord& record = records.emplace_back();
        record.recordAt = offset + at;
        record.madeBy = std::uint8_t(number(bytes, at + 5, 1));
        record.name.utf8 = (number(bytes, at + 8, 2) & format::utf8Names) != 0;
        record.method = std::uint16_t(number(bytes, at + 10, 2));
        record.crc = std::uint32_t(number(bytes, at + 16, 4));
        record.compressedSize = number(bytes, at + 20, 4);
        record.inflatedSize = number(bytes, at + 24, 4);
        record.localHeaderOffset = number(bytes, at + 42, 4);
        record.name.bytes = bytes.substr(at + centralBytes, nameLength);
        const std::string_view extra = bytes.substr(at + centralBytes + nameLength, extraLength);
        readZip64Field(extra, record);
        record.name.unicodePath = readUnicodePath(extra);
        record.comment = bytes.substr(at + centralBytes + nameLength + extraLength, commentLength);
        at += centralBytes + nameLength + extraLength + commentLength;
    }
    return records;
}

/// Why Python's zipfile takes another end record than unzip, the last signature `end` with a
/// whole record after it: zipfile takes the file's last 22 bytes when they are an end record
/// without a comment, and otherwise the last signature, which has less than a record after it
/// where it is not that one; zipfile then reads no archive.
std::string zipfileEndElsewhere(std::string_view tail, std::size_t end)
{
    if (end + endBytes == tail.size() && number(tail, end + 20, 2) == 0)
        return {};
    const std::size_t last = tail.rfind(endSignature);
    if (last == end)
        return {};
    if (last < end + endBytes)
        return "the numbers in its end record spell an end-record signature, which Python's zipfile takes for the "
               "end of the archive as bytes follow the record";
    return "its comment holds an end-record signature, which tools take for the end of the archive";
}

/// Whether an end record before the last one, `end` of the tail that starts at `tailStart` of the
/// file, could be meant as much: the format has an end record's comment run to the end of the file,
/// and a reader that goes by that takes such an earlier record, whose comment then holds the last
/// one, when it places another directory that holds records. One that an entry holds (a zip stored
/// in the archive) places none, or the same.
bool anotherEndMeant(std::istream& file, std::string_view tail, std::size_t end, std::uint64_t tailStart,
                     const DirectoryPlace& place)
{
    for (std::size_t earlier = end; earlier > 0;)
    {
        earlier = tail.substr(0, earlier - 1 + endSignature.size()).rfind(endSignature);
        if (earlier == std::string_view::npos)
            return false;
        if (earlier + endBytes + number(tail, earlier + 20, 2) != tail.size())
            continue;
        const std::uint64_t at = tailStart + earlier;
        const auto placed = directoryPlace(file, tail.substr(earlier, endBytes), at);
        if (!placed)
            return true;
        const DirectoryPlace& other = placed.value();
        if (!samePlace(other, place) && other.count > 0 && other.offset < at && other.size <= at - other.offset &&
            recordBeginsAt(file, other.offset))
            return true;
    }
    return false;
}

/// Why the directory is not read where its end record places it: the tools take it to end where
/// the record that places it begins, and read it, and every offset, that many bytes further on
/// when it ends before (unzip first tries there), as a self-extracting archive needs whose offsets
/// were not adjusted for the program before them; of one that lies only where it is placed, with
/// bytes after it, zipfile reads none and unzip reports an error. Empty when they read it where it
/// is placed, or when no directory lies in either place, whose reading then fails.
std::string displacedDirectory(std::istream& file, const DirectoryPlace& place)
{
    if (place.count == 0 || place.offset > place.recordAt || place.size >= place.recordAt - place.offset)
        return {};
    const std::uint64_t shift = place.recordAt - place.offset - place.size;
    const bool placed = recordBeginsAt(file, place.offset);
    const bool shifted = recordBeginsAt(file, place.offset + shift);
    if (placed && shifted)
        return eitherDirectory;
    if (placed)
        return fmt::format("{} bytes lie between its central directory and its end record, where Python's zipfile "
                           "looks for the directory",
                           shift);
    if (shifted)
        return fmt::format("its central directory lies {} bytes after where its end record places it, as in a "
                           "self-extracting archive whose offsets were not adjusted for the program before them "
                           "(\"zip -A\" adjusts them)",
                           shift);
    return {};
}
}    // namespace

Utils::Expected<std::vector<CentralRecord>, std::string> readCentralDirectory(std::istream& file)
{
    file.clear();
    file.seekg(0, std::ios::end);
    const std::streamoff fileSize = file.tellg();
    if (fileSize < std::streamoff(endBytes))
        return std::string(noEndRecord);
    const auto size = std::uint64_t(fileSize);
    const std::uint64_t tailStart = size - std::min<std::uint64_t>(size, unzipReach);
    std::string tail;
    if (!readAt(file, tailStart, std::size_t(size - tailStart), tail))
        return std::string(noEndRecord);
    const std::string_view bytes(tail);
    // The last signature with a whole record after it, as unzip takes it.
    const std::size_t end = bytes.substr(0, bytes.size() - endBytes + endSignature.size()).rfind(endSignature);
    if (end == std::string_view::npos)
        return std::string(noEndRecord);
    const std::uint64_t endAt = tailStart + end;
    const std::uint64_t after = size - endAt - endBytes;
    if (after > zipfileReach - endBytes)
        return fmt::format("{} bytes follow its end record, more than the {} within which Python's zipfile looks "
                           "for it",
                           after, zipfileReach - endBytes);
    if (std::string why = zipfileEndElsewhere(bytes, end); !why.empty())
        return why;
    const auto place = directoryPlace(file, bytes.substr(end, endBytes), endAt);
    if (!place)
        return place.error();
    if (anotherEndMeant(file, bytes, end, tailStart, place.value()))
        return std::string("more than one end record could be meant: one lies in the comment of another, and "
                           "readers take either");
    // zipfile takes what is there, libzip refuses the archive.
    if (const std::uint64_t comment = number(bytes, end + 20, 2); comment > after)
        return fmt::format("its end record gives a comment of {} bytes, and the file ends {} bytes after the record: "
                           "the file may be cut short",
                           comment, after);
    // The directory lies before the record that places it, a Zip64 end record before the classic one.
    if (place.value().offset > place.value().recordAt || place.value().size > place.value().recordAt - place.value().offset)
        return std::string(place.value().recordAt == endAt
                               ? "its end record places the central directory outside the file"
                               : "its Zip64 end record places the central directory over itself or past it");
    if (std::string why = displacedDirectory(file, place.value()); !why.empty())
        return why;
    std::string directory;
    if (!readAt(file, place.value().offset, std::size_t(place.value().size), directory))
        return std::string("its end record places the central directory outside the file");
    std::optional<std::vector<CentralRecord>> records = parseDirectory(directory, place.value().offset);
    if (!records)
        return std::string("its central directory cannot be read record by record");
    if (records->size() != place.value().count)
        return fmt::format("its end record counts {} {}, and its central directory holds {}", place.value().count,
                           place.value().count == 1 ? "entry" : "entries", records->size());
    return std::move(*records);
}

std::optional<std::string_view> LocalNameReader::bytesAt(std::uint64_t offset, std::size_t size)
{
    constexpr std::size_t windowBytes = 64 << 10;
    if (offset < m_windowStart || offset - m_windowStart > m_window.size() ||
        m_window.size() - (offset - m_windowStart) < size)
    {
        if (offset > std::uint64_t(std::numeric_limits<std::streamoff>::max()))
            return std::nullopt;
        m_window.resize(std::max(size, windowBytes));
        m_file.clear();
        m_file.seekg(std::streamoff(offset));
        m_file.read(m_window.data(), std::streamsize(m_window.size()));
        // The window ends with the file.
        m_window.resize(m_file.bad() ? 0 : std::size_t(m_file.gcount()));
        m_windowStart = offset;
        if (m_window.size() < size)
            return std::nullopt;
    }
    return std::string_view(m_window).substr(std::size_t(offset - m_windowStart), size);
}

std::optional<StoredName> LocalNameReader::read(std::uint64_t offset)
{
    const std::optional<std::string_view> header = bytesAt(offset, localBytes);
    if (!header || number(*header, 0, 4) != format::localHeaderSignature)
        return std::nullopt;
    StoredName local;
    local.utf8 = (number(*header, 6, 2) & format::utf8Names) != 0;
    const std::size_t nameLength = number(*header, 26, 2);
    const std::size_t extraLength = number(*header, 28, 2);
    const std::optional<std::string_view> nameAndExtra = bytesAt(offset + localBytes, nameLength + extraLength);
    if (!nameAndExtra)
        return std::nullopt;
    local.bytes = nameAndExtra->substr(0, nameLength);
    local.unicodePath = readUnicodePath(nameAndExtra->substr(nameLength));
    return local;
}

}    // namespace Revududu::Compression::zip::detail
