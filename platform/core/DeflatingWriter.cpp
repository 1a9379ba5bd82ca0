/*
 * Compresses data piece by piece through one zlib state and a 64 KiB stack buffer straight into an
 * output stream. write() and finish() both run through deflateBytes(), and the first failure stays
 * in m_ok, so that later calls return false without touching the stream. After finish(), restart()
 * has to come before any further data.
 */
#include "platform/core/DeflatingWriter.h"

#include <algorithm>

namespace Revududu::Compression
{
DeflatingWriter::DeflatingWriter(std::ostream& out, Framing framing)
    : m_out(&out)
{
    // Negative window bits: no header at all; plus 16: a gzip header and trailer, not zlib's.
    const int windowBits = framing == Framing::Raw ? -MAX_WBITS : MAX_WBITS + 16;
    m_initialised =
        deflateInit2(&m_stream, Z_DEFAULT_COMPRESSION, Z_DEFLATED, windowBits, 8, Z_DEFAULT_STRATEGY) == Z_OK;
    m_ok = m_initialised;
}

DeflatingWriter::~DeflatingWriter()
{
    if (m_initialised)
        deflateEnd(&m_stream);
}

bool DeflatingWriter::restart(std::ostream& out)
{
    m_out = &out;
    m_written = 0;
    // deflateReset() keeps the allocated state and its settings, so the framing chosen at
    // construction holds for the next stream too.
    return m_ok = m_initialised && deflateReset(&m_stream) == Z_OK;
}

bool DeflatingWriter::write(const void* data, std::size_t size)
{
    return m_ok = m_ok && deflateBytes(static_cast<const Bytef*>(data), size, Z_NO_FLUSH);
}

bool DeflatingWriter::finish()
{
    return m_ok = m_ok && deflateBytes(nullptr, 0, Z_FINISH);
}

bool DeflatingWriter::deflateBytes(const Bytef* data, std::size_t size, int flush)
{
    Bytef chunk[1 << 16];
    // Runs once even for size 0, which finish() needs to get the buffered rest out.
    do
    {
        // zlib counts in 32 bits: large pieces go in slices.
        const uInt slice = uInt(std::min<std::size_t>(size, 1u << 30));
        m_stream.next_in = const_cast<Bytef*>(data);
        m_stream.avail_in = slice;
        data += slice;
        size -= slice;
        const int sliceFlush = size == 0 ? flush : Z_NO_FLUSH;
        int result = Z_OK;
        do
        {
            m_stream.next_out = chunk;
            m_stream.avail_out = sizeof(chunk);
            result = deflate(&m_stream, sliceFlush);
            // Z_BUF_ERROR is no failure here: when the output exactly filled the last chunk, the
            // next call may find nothing to do and produce 0 bytes.
            if (result == Z_STREAM_ERROR)
                return false;
            const std::size_t produced = sizeof(chunk) - m_stream.avail_out;
            if (!m_out->write(reinterpret_cast<const char*>(chunk), std::streamsize(produced)))
                return false;
            m_written += produced;
        } while (m_stream.avail_out == 0 || (sliceFlush == Z_FINISH && result != Z_STREAM_END));
    } while (size > 0);
    return true;
}
}    // namespace Revududu::Compression
