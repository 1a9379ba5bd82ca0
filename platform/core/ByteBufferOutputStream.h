#pragma once

#include "platform/core/ByteBuffer.h"

#include <ostream>
#include <streambuf>

namespace Revududu
{
/// An output stream that appends everything written to a byte buffer owned elsewhere.
class ByteBufferOutputStream : public std::ostream
{
public:
    explicit ByteBufferOutputStream(ByteBuffer& buffer);

private:
    class Buffer : public std::streambuf
    {
    public:
        explicit Buffer(ByteBuffer& buffer)
            : m_bytes(buffer)
        {
        }

    protected:
        int_type overflow(int_type c) override;
        std::streamsize xsputn(const char* data, std::streamsize count) override;

    private:
        ByteBuffer& m_bytes;
    };

    Buffer m_buffer;
};
}    // namespace Revududu
