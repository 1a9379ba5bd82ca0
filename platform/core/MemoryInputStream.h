#pragma once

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

private:
    class Buffer : public std::streambuf
    {
    public:
        Buffer(const std::uint8_t* data, std::size_t size);

    protected:
        pos_type seekoff(off_type offset, std::ios_base::seekdir direction, std::ios_base::openmode) override;
        pos_type seekpos(pos_type position, std::ios_base::openmode mode) override;
    };

    Buffer m_buffer;
};
}    // namespace Revududu
