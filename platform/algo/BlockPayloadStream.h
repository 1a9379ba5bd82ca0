#pragma once

#include "platform/core/SeekableOutputBuffer.h"

#include <cstdint>
#include <ostream>

namespace Revududu
{
class ByteWriter;

/// The stream a container file hands a plug-in for the payload of a block: what the plug-in
/// writes goes through the file's own writer, out as it comes (a file nested in the block
/// included), and it may seek back within the payload to overwrite what it wrote. When the
/// plug-in fails, the file drops the whole save, so a plug-in may write into it as it encodes
/// rather than holding its payload first.
class BlockPayloadStream : public std::ostream
{
public:
    explicit BlockPayloadStream(ByteWriter& file);

private:
    class Buffer : public SeekableOutputBuffer
    {
    public:
        explicit Buffer(ByteWriter& file);

    protected:
        bool store(std::uint64_t position, const char* data, std::size_t count) override;

    private:
        ByteWriter& m_file;
        /// Where the payload starts in the file.
        std::uint64_t m_start;
    };

    Buffer m_buffer;
};
}    // namespace Revududu
