#pragma once

#include <cstddef>
#include <cstdint>

namespace Revududu
{
/// A file its reader mapped read-only and private, for a decoder that copies what it keeps out
/// of the file's bytes as it goes through them once. While it lives, the ByteReaders on this
/// thread that read its bytes, and the readers of their sections, hand the pages they have
/// passed back to the system (passedPages), so that an open holds what it made of the file
/// rather than that and the file as well: a 256 MiB image in a container file peaks at 256 MiB
/// more, not 512. A page handed back and read again is read from the file again.
///
/// Made on the thread that reads the mapping, and gone before the mapping is unmapped.
class MappedFile
{
public:
    /// The mapping of `size` bytes at `data`; nothing when `data` is null.
    MappedFile(const std::uint8_t* data, std::size_t size);
    ~MappedFile();
    MappedFile(const MappedFile&) = delete;
    MappedFile& operator=(const MappedFile&) = delete;

    /// Hands the whole pages inside [begin, end) back to the system when those bytes belong to
    /// a file mapped on this thread; does nothing otherwise (bytes in a buffer stay as they are).
    static void passedPages(const std::uint8_t* begin, const std::uint8_t* end);

private:
    const std::uint8_t* m_begin;
    const std::uint8_t* m_end;
};
}    // namespace Revududu
