#pragma once

#include "platform/core/ByteBuffer.h"

#include <cstddef>
#include <cstdint>
#include <istream>
#include <streambuf>

namespace Revududu
{
/// A seekable input stream over bytes owned elsewhere; it ends where the bytes end. Positions
/// count from the first byte.
class MemoryInputStream : public std::istream
{
public:
    MemoryInputStream(const std::uint8_t* data, std::size_t size);

    /// The bytes from the read position to the end, without copying them.
    ByteBufferView unread() const;

private:
    class Buffer : public std::streambuf
    {
    public:
        Buffer(const std::uint8_t* data, std::size_t size);
        ByteBufferView unread() const
        {
            return {reinterpret_cast<const std::uint8_t*>(gptr()), std::size_t(egptr() - gptr())};
        }

    protected:
        pos_type seekoff(off_type offset, std::ios_base::seekdir direction, std::ios_base::openmode) override;
        pos_type seekpos(pos_type position, std::ios_base::openmode mode) override;
    };

    Buffer m_buffer;
};
}    // namespace Revududu
