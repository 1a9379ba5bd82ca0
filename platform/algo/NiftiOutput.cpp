#include "platform/algo/NiftiOutput.h"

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
    if (!m_deflater)
        m_ok = m_ok && m_out.write(reinterpret_cast<const char*>(piece.data()), std::streamsize(piece.size()));
    else
        m_ok = m_ok && m_deflater->write(piece.data(), piece.size());
    return m_ok;
}

bool NiftiOutput::finish()
{
    if (m_deflater)
        m_ok = m_ok && m_deflater->finish();
    return m_ok && m_out.flush();
}
}    // namespace Revududu
