#include "platform/core/ZipStreamWriter.h"

#include "platform/core/ByteBufferOutputStream.h"
#include "platform/core/DeflatingWriter.h"
#include "platform/core/ZipFormat.h"

#include <zlib.h>

#include <array>
#include <cstddef>
#include <ctime>
#include <limits>
#include <streambuf>
#include <utility>

namespace Revududu::Compression::zip
{
namespace
{
constexpr std::uint16_t zip64ExtraId = 0x0001;
/// Version 4.5, the first with Zip64; made on Unix (3), so that the file mode counts.
constexpr std::uint16_t versionNeeded = 45;
constexpr std::uint16_t versionMadeBy = (3 << 8) | versionNeeded;
constexpr std::uint16_t deflated = 8;
constexpr std::uint32_t regularFileMode = 0100644;
constexpr std::uint32_t full32 = std::numeric_limits<std::uint32_t>::max();
constexpr std::uint16_t full16 = std::numeric_limits<std::uint16_t>::max();
/// Where the CRC lies in a local header.
constexpr std::size_t localCrcOffset = 14;

/// Little-endian numbers appended to a record.
struct Record
{
    std::string bytes;
    Record& u16(std::uint16_t value) { return put(value, 2); }
    Record& u32(std::uint32_t value) { return put(value, 4); }
    Record& u64(std::uint64_t value) { return put(value, 8); }
    Record& text(const std::string& value)
    {
        bytes += value;
        return *this;
    }
    Record& put(std::uint64_t value, int width)
    {
        for (int i = 0; i < width; ++i)
            bytes.push_back(char((value >> (8 * i)) & 0xff));
        return *this;
    }
};

bool writeBytes(std::ostream& out, const std::string& bytes)
{
    out.write(bytes.data(), std::streamsize(bytes.size()));
    return bool(out);
}

bool writeRecord(std::ostream& out, const Record& record)
{
    return writeBytes(out, record.bytes);
}

/// Puts the CRC and the sizes (in its Zip64 field) into a local header.
void completeLocalHeader(std::string& header, std::uint32_t crc, std::uint64_t inflated, std::uint64_t compressed)
{
    const std::string crcBytes = Record().u32(crc).bytes;
    const std::string sizes = Record().u64(inflated).u64(compressed).bytes;
    header.replace(localCrcOffset, crcBytes.size(), crcBytes);
    header.replace(header.size() - sizes.size(), sizes.size(), sizes);
}

/// The value as a 32-bit field: itself, or all ones when Zip64 holds it.
std::uint32_t field32(std::uint64_t value)
{
    return value >= full32 ? full32 : std::uint32_t(value);
}
}    // namespace

/// Deflates what is written into it, as raw Deflate, into the archive's stream, counting the
/// bytes on both sides and the CRC of what came in; writes the entry's local header before its
/// data.
///
/// An entry that fits in its input buffer is deflated whole when it ends, into a buffer of
/// about its size: its header goes out complete with the data, and the archive needs no seek
/// back. One that outgrows it is deflated as it comes, its header going out first, to be
/// completed once its size is known (streamed()).
class ZipStreamWriter::DeflatingBuffer : public std::streambuf
{
public:
    explicit DeflatingBuffer(std::ostream& out)
        : m_out(out)
        , m_deflater(out, DeflatingWriter::Framing::Raw)
    {
    }

    /// Begins an entry of that local header, whose CRC and sizes are still to come.
    void start(std::string header)
    {
        m_header = std::move(header);
        m_crc = std::uint32_t(crc32(0, nullptr, 0));
        m_inflated = 0;
        m_compressed = 0;
        m_streaming = false;
        m_started = true;
        setp(m_input.data(), m_input.data() + m_input.size());
    }

    /// Deflates what is left and ends the Deflate stream; false when anything failed.
    bool end()
    {
        if (!m_started)
            return false;
        bool ended = false;
        if (m_streaming)
        {
            ended = deflatePending() && m_deflater.finish();
            m_compressed = m_deflater.written();
        }
        else
            ended = endWhole();
        m_started = false;
        setp(nullptr, nullptr);
        return ended;
    }

    /// Whether the entry's data went out before it ended, after a header whose CRC and sizes
    /// must be completed in place.
    bool streamed() const { return m_streaming; }
    /// The entry's local header as written, complete unless streamed().
    const std::string& header() const { return m_header; }
    std::uint32_t crc() const { return m_crc; }
    std::uint64_t inflated() const { return m_inflated; }
    std::uint64_t compressed() const { return m_compressed; }

protected:
    int_type overflow(int_type c) override
    {
        if (!deflatePending())
            return traits_type::eof();
        if (!traits_type::eq_int_type(c, traits_type::eof()))
        {
            *pptr() = traits_type::to_char_type(c);
            pbump(1);
        }
        return traits_type::not_eof(c);
    }

    // What is buffered waits for the entry's end, when it may still go out whole.
    int sync() override { return m_started ? 0 : -1; }

private:
    /// Counts what is buffered into the entry's CRC and inflated size; gives its size.
    std::size_t countBuffered()
    {
        const auto size = uInt(pptr() - pbase());
        m_crc = std::uint32_t(crc32(m_crc, reinterpret_cast<const Bytef*>(pbase()), size));
        m_inflated += size;
        return size;
    }

    /// Deflates what is buffered into the archive, after the header when it is the first part.
    bool deflatePending()
    {
        if (!m_started)
            return false;
        if (!m_streaming)
        {
            m_streaming = true;
            if (!m_deflater.restart(m_out) || !writeBytes(m_out, m_header))
                return false;
        }
        if (!m_deflater.write(pbase(), countBuffered()))
            return false;
        setp(m_input.data(), m_input.data() + m_input.size());
        return true;
    }

    /// Deflates the whole entry, which the input buffer holds, and writes it with its header.
    bool endWhole()
    {
        const std::size_t size = countBuffered();
        m_deflated.clear();
        ByteBufferOutputStream deflated(m_deflated);
        if (!m_deflater.restart(deflated) || !m_deflater.write(pbase(), size) || !m_deflater.finish())
            return false;
        m_compressed = m_deflated.size();
        completeLocalHeader(m_header, m_crc, m_inflated, m_compressed);
        return writeBytes(m_out, m_header) &&
               bool(m_out.write(reinterpret_cast<const char*>(m_deflated.data()), std::streamsize(m_deflated.size())));
    }

    std::ostream& m_out;
    DeflatingWriter m_deflater;
    std::string m_header;
    /// The whole of an entry that fits in the input buffer, deflated.
    ByteBuffer m_deflated;
    std::array<char, 1 << 16> m_input{};
    std::uint32_t m_crc = 0;
    std::uint64_t m_inflated = 0;
    std::uint64_t m_compressed = 0;
    bool m_streaming = false;
    bool m_started = false;
};

ZipStreamWriter::ZipStreamWriter(std::ostream& out)
    : m_out(out)
    , m_buffer(std::make_unique<DeflatingBuffer>(out))
    , m_entry(std::make_unique<std::ostream>(m_buffer.get()))
{
    // Where each entry begins is counted from here, rather than asked of the stream each time.
    const std::streamoff start = out.tellp();
    m_failed = start < 0;
    m_position = m_failed ? 0 : std::uint64_t(start);
    // Every entry gets the time the archive was begun, in the local time zip readers show.
    const std::time_t now = std::time(nullptr);
    std::tm local{};
    if (localtime_r(&now, &local) && local.tm_year >= 80)
    {
        m_dosTime = std::uint16_t(local.tm_hour << 11 | local.tm_min << 5 | local.tm_sec / 2);
        m_dosDate = std::uint16_t((local.tm_year - 80) << 9 | (local.tm_mon + 1) << 5 | local.tm_mday);
    }
}

ZipStreamWriter::~ZipStreamWriter() = default;

bool ZipStreamWriter::good() const
{
    return !m_failed && m_out.good();
}

std::ostream& ZipStreamWriter::entry()
{
    return *m_entry;
}

bool ZipStreamWriter::beginEntry(const std::string& name)
{
    if (m_finished || (m_inEntry && !endEntry()) || !good() || name.size() > full16)
        return m_failed = true, false;
    m_records.push_back({name, 0, 0, 0, m_position});
    Record header;
    header.u32(format::localHeaderSignature).u16(versionNeeded).u16(format::utf8Names).u16(deflated).u16(m_dosTime).u16(m_dosDate);
    // CRC and sizes follow the content: the CRC is written here then, the sizes in Zip64, which
    // ends the header.
    header.u32(0).u32(full32).u32(full32).u16(std::uint16_t(name.size())).u16(20).text(name);
    header.u16(zip64ExtraId).u16(16).u64(0).u64(0);
    m_entry->clear();
    m_buffer->start(std::move(header.bytes));
    m_inEntry = true;
    return true;
}

bool ZipStreamWriter::endEntry()
{
    m_inEntry = false;
    if (!m_entry->flush() || !m_buffer->end())
        return m_failed = true, false;
    CentralRecord& record = m_records.back();
    record.crc = m_buffer->crc();
    record.inflated = m_buffer->inflated();
    record.compressed = m_buffer->compressed();
    const std::string& header = m_buffer->header();
    m_position += header.size() + record.compressed;
    if (!m_buffer->streamed())
        return true;
    // The header went out before the data: its CRC and sizes are filled in where they lie.
    std::string completed = header;
    completeLocalHeader(completed, record.crc, record.inflated, record.compressed);
    const bool written = m_out.seekp(std::streamoff(record.offset)) && writeBytes(m_out, completed) &&
                         m_out.seekp(std::streamoff(m_position));
    m_failed = m_failed || !written;
    return written;
}

bool ZipStreamWriter::finish()
{
    if (m_finished)
        return good();
    if (m_inEntry)
        endEntry();
    if (!m_entry->good())
        m_failed = true;
    m_finished = true;
    if (!good() || !writeCentralDirectory())
        m_failed = true;
    return good();
}

bool ZipStreamWriter::writeCentralDirectory()
{
    const std::uint64_t start = m_position;
    for (const CentralRecord& entry : m_records)
    {
        Record zip64;
        if (entry.inflated >= full32)
            zip64.u64(entry.inflated);
        if (entry.compressed >= full32)
            zip64.u64(entry.compressed);
        if (entry.offset >= full32)
            zip64.u64(entry.offset);
        Record extra;
        if (!zip64.bytes.empty())
            extra.u16(zip64ExtraId).u16(std::uint16_t(zip64.bytes.size())).text(zip64.bytes);
        Record header;
        header.u32(format::centralHeaderSignature).u16(versionMadeBy).u16(versionNeeded).u16(format::utf8Names).u16(deflated);
        header.u16(m_dosTime).u16(m_dosDate).u32(entry.crc).u32(field32(entry.compressed)).u32(field32(entry.inflated));
        header.u16(std::uint16_t(entry.name.size())).u16(std::uint16_t(extra.bytes.size())).u16(0).u16(0).u16(0);
        header.u32(regularFileMode << 16).u32(field32(entry.offset)).text(entry.name).text(extra.bytes);
        if (!writeRecord(m_out, header))
            return false;
    }
    const std::streamoff end = m_out.tellp();
    if (end < 0 || std::uint64_t(end) < start)
        return false;
    const auto count = std::uint64_t(m_records.size());
    const auto size = std::uint64_t(end) - start;
    const auto offset = start;
    if (count >= full16 || size >= full32 || offset >= full32)
    {
        Record zip64End;
        zip64End.u32(format::zip64EndSignature).u64(44).u16(versionMadeBy).u16(versionNeeded).u32(0).u32(0);
        zip64End.u64(count).u64(count).u64(size).u64(offset);
        zip64End.u32(format::zip64LocatorSignature).u32(0).u64(std::uint64_t(end)).u32(1);
        if (!writeRecord(m_out, zip64End))
            return false;
    }
    const std::uint16_t count16 = count >= full16 ? full16 : std::uint16_t(count);
    Record last;
    last.u32(format::endSignature).u16(0).u16(0).u16(count16).u16(count16).u32(field32(size)).u32(field32(offset)).u16(0);
    return writeRecord(m_out, last);
}
}    // namespace Revududu::Compression::zip
