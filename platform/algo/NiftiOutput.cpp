#include "platform/algo/NiftiOutput.h"

#include <algorithm>

namespace Revududu
{
NiftiOutput::NiftiOutput(std::ostream& out, bool compressed)
    : m_out(out)
    , m_compressed(compressed)
{
    // 15 window bits plus 16: a gzip header and trailer instead of zlib's.
    if (m_compressed)
        m_ok = deflateInit2(&m_stream, Z_DEFAULT_COMPRESSION, Z_DEFLATED, 15 + 16, 8, Z_DEFAULT_STRATEGY) == Z_OK;
}

NiftiOutput::~NiftiOutput()
{
    if (m_compressed)
        deflateEnd(&m_stream);
}

bool NiftiOutput::write(ByteBufferView piece)
{
    if (!m_compressed)
        m_ok = m_ok && m_out.write(reinterpret_cast<const char*>(piece.data()), std::streamsize(piece.size()));
    else
        m_ok = m_ok && deflatePiece(piece, Z_NO_FLUSH);
    return m_ok;
}

bool NiftiOutput::finish()
{
    if (m_compressed)
        m_ok = m_ok && deflatePiece(ByteBufferView(), Z_FINISH);
    return m_ok && m_out.flush();
}

bool NiftiOutput::deflatePiece(ByteBufferView piece, int flush)
{
    std::uint8_t chunk[1 << 16];
    const std::uint8_t* data = piece.data();
    std::size_t left = piece.size();
    do
    {
        // zlib counts in 32 bits: large pieces go in slices.
        const uInt slice = uInt(std::min<std::size_t>(left, 1u << 30));
        m_stream.next_in = const_cast<Bytef*>(data);
        m_stream.avail_in = slice;
        data += slice;
        left -= slice;
        const int sliceFlush = left == 0 ? flush : Z_NO_FLUSH;
        do
        {
            m_stream.next_out = chunk;
            m_stream.avail_out = sizeof(chunk);
            if (deflate(&m_stream, sliceFlush) == Z_STREAM_ERROR)
                return false;
            if (!m_out.write(reinterpret_cast<const char*>(chunk), std::streamsize(sizeof(chunk) - m_stream.avail_out)))
                return false;
        } while (m_stream.avail_out == 0);
    } while (left > 0);
    return true;
}
}    // namespace Revududu
