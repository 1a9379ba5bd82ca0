/*
 * Turns stream writes and seeks into calls of store() at a tracked position. Single characters go
 * through the same path as blocks, and position and end move only after store() succeeds.
 */
#include "platform/core/SeekableOutputBuffer.h"

#include <algorithm>

namespace Revududu
{
SeekableOutputBuffer::int_type SeekableOutputBuffer::overflow(int_type c)
{
    // An eof argument carries no character to write, so success is reported without storing.
    if (traits_type::eq_int_type(c, traits_type::eof()))
        return traits_type::not_eof(c);
    const char byte = traits_type::to_char_type(c);
    return xsputn(&byte, 1) == 1 ? c : traits_type::eof();
}

std::streamsize SeekableOutputBuffer::xsputn(const char* data, std::streamsize count)
{
    if (count <= 0)
        return 0;
    if (!store(m_position, data, std::size_t(count)))
        return 0;
    m_position += std::uint64_t(count);
    // Overwriting leaves the end alone: with the end at 100, 8 bytes written at 4 move the
    // position to 12 only.
    m_end = std::max(m_end, m_position);
    return count;
}

SeekableOutputBuffer::pos_type SeekableOutputBuffer::seekoff(off_type offset, std::ios_base::seekdir direction,
                                                             std::ios_base::openmode which)
{
    if (!(which & std::ios_base::out))
        return pos_type(off_type(-1));
    const off_type from = direction == std::ios_base::beg   ? 0
                          : direction == std::ios_base::cur ? off_type(m_position)
                                                            : off_type(m_end);
    const off_type target = from + offset;
    // The end itself is a valid target, where writing appends. A refused seek leaves the position
    // unchanged.
    if (target < 0 || std::uint64_t(target) > m_end)
        return pos_type(off_type(-1));
    m_position = std::uint64_t(target);
    return pos_type(target);
}

SeekableOutputBuffer::pos_type SeekableOutputBuffer::seekpos(pos_type position, std::ios_base::openmode which)
{
    return seekoff(off_type(position), std::ios_base::beg, which);
}
}    // namespace Revududu
