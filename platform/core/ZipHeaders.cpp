#include "platform/core/ZipHeaders.h"

#include "platform/core/Utf8.h"
#include "platform/core/ZipFormat.h"

#include <fmt/format.h>
#include <zlib.h>

#include <algorithm>
#include <array>
#include <istream>
#include <iterator>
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

/// Whether entries made on that host system store names in an OEM code page: MS-DOS/FAT, OS/2
/// HPFS, NTFS and VFAT, as unzip tells them.
bool isDosFamily(std::uint8_t madeBy)
{
    return madeBy == msDosHost || madeBy == 6 || madeBy == 11 || madeBy == 14;
}

/// Code page 437 from 0x80 on, as Unicode code points.
constexpr std::array<char16_t, 128> cp437UpperHalf = {
    0x00c7, 0x00fc, 0x00e9, 0x00e2, 0x00e4, 0x00e0, 0x00e5, 0x00e7, 0x00ea, 0x00eb, 0x00e8, 0x00ef, 0x00ee,
    0x00ec, 0x00c4, 0x00c5, 0x00c9, 0x00e6, 0x00c6, 0x00f4, 0x00f6, 0x00f2, 0x00fb, 0x00f9, 0x00ff, 0x00d6,
    0x00dc, 0x00a2, 0x00a3, 0x00a5, 0x20a7, 0x0192, 0x00e1, 0x00ed, 0x00f3, 0x00fa, 0x00f1, 0x00d1, 0x00aa,
    0x00ba, 0x00bf, 0x2310, 0x00ac, 0x00bd, 0x00bc, 0x00a1, 0x00ab, 0x00bb, 0x2591, 0x2592, 0x2593, 0x2502,
    0x2524, 0x2561, 0x2562, 0x2556, 0x2555, 0x2563, 0x2551, 0x2557, 0x255d, 0x255c, 0x255b, 0x2510, 0x2514,
    0x2534, 0x252c, 0x251c, 0x2500, 0x253c, 0x255e, 0x255f, 0x255a, 0x2554, 0x2569, 0x2566, 0x2560, 0x2550,
    0x256c, 0x2567, 0x2568, 0x2564, 0x2565, 0x2559, 0x2558, 0x2552, 0x2553, 0x256b, 0x256a, 0x2518, 0x250c,
    0x2588, 0x2584, 0x258c, 0x2590, 0x2580, 0x03b1, 0x00df, 0x0393, 0x03c0, 0x03a3, 0x03c3, 0x00b5, 0x03c4,
    0x03a6, 0x0398, 0x03a9, 0x03b4, 0x221e, 0x03c6, 0x03b5, 0x2229, 0x2261, 0x00b1, 0x2265, 0x2264, 0x2320,
    0x2321, 0x00f7, 0x2248, 0x00b0, 0x2219, 0x00b7, 0x221a, 0x207f, 0x00b2, 0x25a0, 0x00a0,
};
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

std::string entryNameText(const StoredName& name, std::uint8_t madeBy)
{
    const std::optional<UnicodePath>& unicode = name.unicodePath;
    const auto storedCrc = [&name] {
        return crc32(0, reinterpret_cast<const Bytef*>(name.bytes.data()), uInt(name.bytes.size()));
    };
    if (unicode && !unicode->name.empty() && Utf8::isValid(unicode->name) && unicode->storedNameCrc == storedCrc())
        return unicode->name;
    return storedNameText(name, madeBy);
}

std::string storedNameText(const StoredName& name, std::uint8_t madeBy)
{
    if (name.utf8 || (!isDosFamily(madeBy) && Utf8::isValid(name.bytes)))
        return name.bytes;
    std::string text;
    text.reserve(name.bytes.size());
    for (const char c : name.bytes)
    {
        const auto byte = std::uint8_t(c);
        if (byte < 0x80)
        {
            text += c;
            continue;
        }
        const char16_t point = cp437UpperHalf[byte - 0x80];
        if (point < 0x800)
            text += {char(0xc0 | point >> 6), char(0x80 | (point & 0x3f))};
        else
            text += {char(0xe0 | point >> 12), char(0x80 | ((point >> 6) & 0x3f)), char(0x80 | (point & 0x3f))};
    }
    return text;
}

std::string lackedMethod(std::uint16_t method)
{
    constexpr std::pair<std::uint16_t, const char*> names[] = {
        {1, "shrink"}, {6, "implode"}, {9, "Deflate64"}, {12, "bzip2"}, {14, "LZMA"},
        {93, "Zstandard"}, {95, "XZ"}, {98, "PPMd"}, {99, "AES encryption"}};
    const auto named = std::find_if(std::begin(names), std::end(names),
                                    [method](const auto& name) { return name.first == method; });
    return fmt::format("compressed with method {}{}, which this reader lacks", method,
                       named == std::end(names) ? std::string() : fmt::format(" ({})", named->second));
}
}    // namespace Revududu::Compression::zip::detail
