/*
 * Sends stream output to the end of the caller's vector, single characters through overflow() and
 * blocks through xsputn(). No put area is set up, so nothing waits for a flush.
 */
#include "platform/core/ByteBufferOutputStream.h"

namespace Revududu
{
ByteBufferOutputStream::Buffer::int_type ByteBufferOutputStream::Buffer::overflow(int_type c)
{
    if (traits_type::eq_int_type(c, traits_type::eof()))
        return traits_type::not_eof(c);
    m_bytes.push_back(static_cast<std::uint8_t>(traits_type::to_char_type(c)));
    return c;
}

std::streamsize ByteBufferOutputStream::Buffer::xsputn(const char* data, std::streamsize count)
{
    if (count > 0)
        m_bytes.insert(m_bytes.end(), reinterpret_cast<const std::uint8_t*>(data),
                       reinterpret_cast<const std::uint8_t*>(data) + count);
    return count;
}

ByteBufferOutputStream::ByteBufferOutputStream(ByteBuffer& buffer)
    : std::ostream(nullptr)
    , m_buffer(buffer)
{
    // The base is constructed before m_buffer exists, so it starts with null; attaching the buffer
    // here also clears the badbit that null had set.
    rdbuf(&m_buffer);
}
}    // namespace Revududu
