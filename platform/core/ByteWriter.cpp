/*
 * Moves bytes from the staging buffer to the stream and fills in lengths once their content is
 * written. Positions count from the writer's start, and m_handedOver separates what the stream
 * already has from what is still staged.
 */
#include "platform/core/ByteWriter.h"

#include <ostream>

namespace Revududu
{
ByteWriter::ByteWriter(std::ostream& out)
    : m_bytes(&m_staging)
    , m_stream(&out)
    , m_origin(std::int64_t(out.tellp()))
{
}

ByteWriter::~ByteWriter()
{
    finish();
}

bool ByteWriter::failed() const
{
    return m_failed || (m_stream && !*m_stream);
}

bool ByteWriter::finish()
{
    if (m_stream)
        handOver();
    return !failed();
}

void ByteWriter::handOver()
{
    if (m_staging.empty())
        return;
    m_stream->write(reinterpret_cast<const char*>(m_staging.data()), std::streamsize(m_staging.size()));
    m_handedOver += m_staging.size();
    m_staging.clear();
}

void ByteWriter::writeThrough(const void* data, std::size_t size)
{
    handOver();
    m_stream->write(static_cast<const char*>(data), std::streamsize(size));
    m_handedOver += size;
}

void ByteWriter::endLength(std::uint64_t contentStart)
{
    // With content starting at 108 and the next byte going to 120, the length 12 is stored in the
    // eight bytes from 100, lowest byte first.
    const std::uint64_t length = position() - contentStart;
    std::array<std::uint8_t, sizeof(length)> encoded{};
    for (std::size_t i = 0; i < encoded.size(); ++i)
        encoded[i] = std::uint8_t(length >> (8 * i));
    overwrite(contentStart - sizeof(length), encoded.data(), encoded.size());
}

void ByteWriter::overwrite(std::uint64_t at, const void* data, std::size_t size)
{
    // Still held in memory: with 65536 bytes handed over, position 65540 is index 4. Without a
    // stream m_handedOver stays 0, so this branch is taken.
    if (at >= m_handedOver)
    {
        std::memcpy(m_bytes->data() + (at - m_handedOver), data, size);
        return;
    }
    // Staged bytes go out first, so that the end computed below is where the stream really ends.
    handOver();
    // A stream that cannot tell its position cannot seek back either.
    if (m_origin < 0)
    {
        m_failed = true;
        return;
    }
    const std::int64_t end = m_origin + std::int64_t(position());
    m_stream->seekp(m_origin + std::int64_t(at));
    m_stream->write(static_cast<const char*>(data), std::streamsize(size));
    m_stream->seekp(end);
    m_failed = m_failed || !*m_stream;
}
}    // namespace Revududu
