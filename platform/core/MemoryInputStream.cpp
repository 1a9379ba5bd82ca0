/*
 * Lets standard stream code read a block of memory in place. The buffer's get area spans the
 * caller's bytes, which must outlive the stream, and seeking only moves the read pointer within
 * it.
 */
#include "platform/core/MemoryInputStream.h"

namespace Revududu
{
MemoryInputStream::Buffer::Buffer(const std::uint8_t* data, std::size_t size)
{
    // The stream only reads; the bytes are never written through these pointers.
    char* begin = const_cast<char*>(reinterpret_cast<const char*>(data));
    setg(begin, begin, begin + size);
}

MemoryInputStream::Buffer::pos_type MemoryInputStream::Buffer::seekoff(off_type offset, std::ios_base::seekdir direction,
                                                                       std::ios_base::openmode)
{
    off_type base = 0;
    if (direction == std::ios_base::cur)
        base = gptr() - eback();
    else if (direction == std::ios_base::end)
        base = egptr() - eback();
    const off_type target = base + offset;
    // The end itself is a valid target: with 10 bytes, -4 from the end gives 6 and 10 is accepted,
    // but 11 fails and leaves the position unchanged.
    if (target < 0 || target > egptr() - eback())
        return pos_type(off_type(-1));
    setg(eback(), eback() + target, egptr());
    return pos_type(target);
}

MemoryInputStream::Buffer::pos_type MemoryInputStream::Buffer::seekpos(pos_type position, std::ios_base::openmode mode)
{
    return seekoff(off_type(position), std::ios_base::beg, mode);
}

MemoryInputStream::MemoryInputStream(const std::uint8_t* data, std::size_t size)
    : std::istream(nullptr)
    , m_buffer(data, size)
{
    // The base is built before m_buffer exists, so it starts with a null buffer and badbit set;
    // rdbuf() attaches the buffer and clears that state.
    rdbuf(&m_buffer);
}

ByteBufferView MemoryInputStream::unread() const
{
    return m_buffer.unread();
}
}    // namespace Revududu
