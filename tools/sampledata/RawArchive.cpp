#include "tools/sampledata/RawArchive.h"

#include <zip.h>

#include <sys/stat.h>

#include <algorithm>
#include <fstream>
#include <iterator>

namespace Revududu::SampleData
{
namespace
{
std::uint32_t readNumber(const std::string& bytes, std::size_t at, std::size_t width)
{
    std::uint32_t value = 0;
    for (std::size_t i = 0; i < width; ++i)
        value |= std::uint32_t(std::uint8_t(bytes[at + i])) << (8 * i);
    return value;
}

void writeNumber(std::string& bytes, std::size_t at, std::uint32_t value)
{
    for (std::size_t i = 0; i < 4; ++i)
        bytes[at + i] = char((value >> (8 * i)) & 0xff);
}

/// Writes the declared inflated sizes of the entries that give one into the archive's local and
/// central headers; false when the archive's layout is not the plain one libzip writes.
bool declareSizes(const std::string& path, const std::vector<RawEntry>& entries)
{
    std::string bytes;
    {
        std::ifstream in(path, std::ios::binary);
        bytes.assign(std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>());
    }
    constexpr std::size_t endRecordBytes = 22;
    if (bytes.size() < endRecordBytes || readNumber(bytes, bytes.size() - endRecordBytes, 4) != 0x06054b50)
        return false;
    std::size_t header = readNumber(bytes, bytes.size() - endRecordBytes + 16, 4);
    for (const RawEntry& entry : entries)
    {
        if (header + 46 > bytes.size() || readNumber(bytes, header, 4) != 0x02014b50)
            return false;
        if (entry.declaredSize)
        {
            const std::size_t local = readNumber(bytes, header + 42, 4);
            if (local + 30 > bytes.size())
                return false;
            writeNumber(bytes, header + 24, *entry.declaredSize);
            writeNumber(bytes, local + 22, *entry.declaredSize);
        }
        header += 46 + readNumber(bytes, header + 28, 2) + readNumber(bytes, header + 30, 2) +
                  readNumber(bytes, header + 32, 2);
    }
    std::ofstream out(path, std::ios::binary | std::ios::trunc);
    out.write(bytes.data(), std::streamsize(bytes.size()));
    return bool(out);
}
}    // namespace

bool makeRawArchive(const std::string& path, const std::vector<RawEntry>& entries)
{
    int error = 0;
    zip_t* archive = zip_open(path.c_str(), ZIP_CREATE | ZIP_TRUNCATE, &error);
    if (!archive)
        return false;
    for (const RawEntry& entry : entries)
    {
        zip_source_t* source = zip_source_buffer(archive, entry.content.data(), entry.content.size(), 0);
        const zip_int64_t index = zip_file_add(archive, entry.name.c_str(), source, ZIP_FL_ENC_RAW);
        if (index < 0)
        {
            zip_source_free(source);
            zip_discard(archive);
            return false;
        }
        if (entry.link)
            zip_file_set_external_attributes(archive, zip_uint64_t(index), 0, ZIP_OPSYS_UNIX,
                                             zip_uint32_t(S_IFLNK | 0777) << 16);
    }
    if (zip_close(archive) != 0)
        return false;
    return std::none_of(entries.begin(), entries.end(), [](const RawEntry& e) { return e.declaredSize.has_value(); }) ||
           declareSizes(path, entries);
}

std::uint64_t compressedSizeOf(const std::string& path, const std::string& entry)
{
    int error = 0;
    zip_t* archive = zip_open(path.c_str(), ZIP_RDONLY, &error);
    if (!archive)
        return 0;
    zip_stat_t stat;
    zip_stat_init(&stat);
    const bool found = zip_stat(archive, entry.c_str(), 0, &stat) == 0 && (stat.valid & ZIP_STAT_COMP_SIZE);
    zip_discard(archive);
    return found ? std::uint64_t(stat.comp_size) : 0;
}
}    // namespace Revududu::SampleData
