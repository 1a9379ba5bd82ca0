#pragma once

#include "platform/core/SeekableOutputBuffer.h"

#include <cstdint>
#include <ostream>

namespace Revududu
{
/// A seekable output stream that keeps a digest (FNV-1a) of what is written instead of the
/// bytes, so that the encoding of large data can be compared without holding it. Bytes that
/// overwrite earlier ones count with their position, so two streams whose final bytes differ
/// differ in their digests but for hash collisions.
class DigestOutputStream : public std::ostream
{
public:
    DigestOutputStream();

    std::uint64_t digest() const { return m_buffer.digest(); }

private:
    class Buffer : public SeekableOutputBuffer
    {
    public:
        std::uint64_t digest() const;

    protected:
        bool store(std::uint64_t position, const char* data, std::size_t count) override;

    private:
        std::uint64_t m_appended = 14695981039346656037ull;
        std::uint64_t m_overwritten = 14695981039346656037ull;
    };

    Buffer m_buffer;
};
}    // namespace Revududu
