/*
 * Sends each piece straight to the stream or through a gzip deflater, with one success flag that
 * stays false after a failure. finish() must follow the last write(), since it ends the gzip
 * stream and flushes.
 */
#include "platform/algo/NiftiOutput.h"

#include "platform/algo/NiftiCountedSlice.h"
#include "platform/core/ProgressCounter.h"

#include <algorithm>

namespace Revududu
{
NiftiOutput::NiftiOutput(std::ostream& out, bool compressed)
    : m_out(out)
{
    if (compressed)
        m_deflater.emplace(out, Compression::DeflatingWriter::Framing::Gzip);
}

bool NiftiOutput::write(ByteBufferView piece)
{
    const std::uint8_t* data = piece.data();
    std::size_t left = piece.size();
    do
    {
        // Without a counter the whole piece goes out as one slice.
        const std::size_t slice = m_counter ? std::min(left, niftiCountedSlice) : left;
        if (!m_deflater)
            m_ok = m_ok && m_out.write(reinterpret_cast<const char*>(data), std::streamsize(slice));
        else
            m_ok = m_ok && m_deflater->write(data, slice);
        if (m_counter)
            m_counter->add(slice);
        data += slice;
        left -= slice;
    } while (m_ok && left > 0);
    return m_ok;
}

bool NiftiOutput::finish()
{
    if (m_deflater)
        m_ok = m_ok && m_deflater->finish();
    return m_ok && m_out.flush();
}
}    // namespace Revududu
