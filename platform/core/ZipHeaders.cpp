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
constexpr std::size_t longestComment = 0xffff;
constexpr std::uint64_t heldInZip64 = 0xffffffff;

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

/// Where an end record places the central directory.
struct DirectoryPlace
{
    std::uint64_t offset;
    std::uint64_t size;
    std::uint64_t count;
};

/// What the end record `end`, at `at` in the file, says of the central directory; with a Zip64
/// end record located just before it, that record's values, which hold what the classic fields
/// cannot.
DirectoryPlace directoryPlace(std::istream& file, std::string_view end, std::uint64_t at)
{
    DirectoryPlace place{number(end, 16, 4), number(end, 12, 4), number(end, 10, 2)};
    std::string locator;
    std::string zip64;
    if (at >= zip64LocatorBytes && readAt(file, at - zip64LocatorBytes, zip64LocatorBytes, locator) &&
        number(locator, 0, 4) == format::zip64LocatorSignature &&
        readAt(file, number(locator, 8, 8), zip64EndBytes, zip64) && number(zip64, 0, 4) == format::zip64EndSignature)
        place = {number(zip64, 48, 8), number(zip64, 40, 8), number(zip64, 32, 8)};
    return place;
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

/// The records the directory's bytes hold back to back, to their end, as zipfile reads them
/// whatever the end record counts; none when the bytes are not such records.
std::optional<std::vector<CentralRecord>> parseDirectory(std::string_view bytes)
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
        at += centralBytes + nameLength + extraLength + commentLength;
    }
    return records;
}

}    // namespace

Utils::Expected<std::vector<CentralRecord>, std::string> readCentralDirectory(std::istream& file)
{
    file.clear();
    file.seekg(0, std::ios::end);
    const std::streamoff fileSize = file.tellg();
    const std::string noEnd = "it has no end record";
    if (fileSize < std::streamoff(endBytes))
        return noEnd;
    const std::uint64_t tailStart = std::uint64_t(fileSize) - std::min<std::uint64_t>(std::uint64_t(fileSize), endBytes + longestComment);
    std::string tail;
    if (!readAt(file, tailStart, std::size_t(std::uint64_t(fileSize) - tailStart), tail))
        return noEnd;
    const std::string_view bytes(tail);
    const std::string_view signature("PK\5\6", 4);
    // The last signature with a whole record after it, as the tools take it.
    const std::size_t end = bytes.substr(0, bytes.size() - endBytes + signature.size()).rfind(signature);
    if (end == std::string_view::npos)
        return noEnd;
    if (bytes.find(signature, end + 1) != std::string_view::npos)
        return std::string("its comment holds an end-record signature, which tools take for the end of the archive");
    for (std::size_t earlier = end; earlier > 0;)
    {
        earlier = bytes.substr(0, earlier - 1 + signature.size()).rfind(signature);
        if (earlier == std::string_view::npos)
            break;
        if (earlier + endBytes + number(bytes, earlier + 20, 2) == bytes.size())
            return std::string("more than one end record could be meant: one lies in the comment of another, and "
                               "readers take either");
    }
    const std::uint64_t endAt = tailStart + end;
    const DirectoryPlace place = directoryPlace(file, bytes.substr(end, endBytes), endAt);
    // The directory lies before its end record.
    std::string directory;
    if (place.offset > endAt || place.size > endAt - place.offset ||
        !readAt(file, place.offset, std::size_t(place.size), directory))
        return std::string("its end record places the central directory outside the file");
    std::optional<std::vector<CentralRecord>> records = parseDirectory(directory);
    if (!records)
        return std::string("its central directory cannot be read record by record");
    if (records->size() != place.count)
        return fmt::format("its end record counts {} {}, and its central directory holds {}", place.count,
                           place.count == 1 ? "entry" : "entries", records->size());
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
