#pragma once

#include "platform/core/ByteBuffer.h"

#include <cstddef>
#include <cstdint>
#include <string>

namespace Revududu
{
/// A regular file mapped read-only into memory, for a decoder that copies what it keeps out of
/// the file's bytes as it goes through them once. While it lives, the ByteReaders on this
/// thread that read its bytes, and the readers of their sections, hand the pages they have
/// passed back to the system (passedPages), so that an open holds what it made of the file
/// rather than that and the file as well: a 256 MiB image in a container file peaks at 256 MiB
/// more, not 512. A page handed back and read again is read from the file again.
///
/// Mapped on the thread that makes it, and unmapped when it is destroyed.
class MappedFile
{
public:
    /// Maps the file at the path; failed() when it is no regular file that can be opened
    /// (opened() is false then) or when it cannot be mapped.
    explicit MappedFile(const std::string& path);
    ~MappedFile();
    MappedFile(const MappedFile&) = delete;
    MappedFile& operator=(const MappedFile&) = delete;

    bool failed() const { return m_failed; }
    bool opened() const { return m_opened; }
    /// The file's bytes; empty when it failed or the file is empty.
    ByteBufferView bytes() const { return {m_data, m_size}; }

    /// Hands the whole pages inside [begin, end) back to the system when those bytes belong to
    /// a file mapped on this thread; does nothing otherwise (bytes in a buffer stay as they are).
    static void passedPages(const std::uint8_t* begin, const std::uint8_t* end);

private:
    const std::uint8_t* m_data = nullptr;
    std::size_t m_size = 0;
    bool m_opened = false;
    bool m_failed = false;
};
}    // namespace Revududu
