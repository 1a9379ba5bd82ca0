/*
 * Maps positions within a payload to positions in the file, counted from where the writer stood
 * when the stream was made.
 */
#include "platform/algo/BlockPayloadStream.h"

#include "platform/core/ByteWriter.h"

#include <algorithm>

namespace Revududu
{
BlockPayloadStream::Buffer::Buffer(ByteWriter& file)
    : m_file(file)
    , m_start(file.position())
{
}

bool BlockPayloadStream::Buffer::store(std::uint64_t position, const char* data, std::size_t count)
{
    // With 10 bytes stored, 5 bytes at position 8 overwrite 2 and append 3.
    const std::size_t overwritten = std::size_t(std::min<std::uint64_t>(count, end() - position));
    if (overwritten > 0)
        m_file.overwrite(m_start + position, data, overwritten);
    m_file.writeBytes(data + overwritten, count - overwritten);
    return !m_file.failed();
}

BlockPayloadStream::BlockPayloadStream(ByteWriter& file)
    : std::ostream(nullptr)
    , m_buffer(file)
{
    rdbuf(&m_buffer);
}
}    // namespace Revududu
