#pragma once

#include "platform/core/ByteBuffer.h"

#include <algorithm>
#include <array>
#include <bit>
#include <cstdint>
#include <cstring>
#include <iosfwd>
#include <string_view>
#include <type_traits>

namespace Revududu
{
/// Appends fixed-width little-endian numbers, length-prefixed texts and raw bytes to a byte
/// buffer, or streams them to an output stream. Lengths written with beginLength() are filled
/// in by endLength() once the content is known.
///
/// Streaming holds at most stagingBytes at a time and hands larger pieces (pixels) straight to
/// the stream, so that a file is never built in memory first; a length whose place has been
/// handed over already is filled in by seeking back, which fails the writer on a stream that
/// cannot seek (a file and the payload stream of a block can). What is still held is handed
/// over by finish() or the destructor.
class ByteWriter
{
public:
    static constexpr std::size_t stagingBytes = std::size_t(1) << 16;

    explicit ByteWriter(ByteBuffer& buffer)
        : m_bytes(&buffer)
    {
    }
    /// Writes to the stream from its current position on.
    explicit ByteWriter(std::ostream& out);
    ~ByteWriter();
    ByteWriter(const ByteWriter&) = delete;
    ByteWriter& operator=(const ByteWriter&) = delete;

    /// Where the next byte goes: its index in the buffer, or how many bytes were written to the
    /// stream since the writer began.
    std::uint64_t position() const { return m_handedOver + m_bytes->size(); }
    /// Whether the stream failed (a full disk, say); a buffer never does.
    bool failed() const;
    /// Hands what is held over to the stream; false when the stream failed at any point.
    bool finish();

    template <class T>
        requires std::is_arithmetic_v<T>
    void write(T value)
    {
        writeArray(&value, 1);
    }
    void writeBool(bool value) { write<std::uint8_t>(value ? 1 : 0); }
    /// A 32-bit length, then the bytes.
    void writeString(std::string_view text)
    {
        write(static_cast<std::uint32_t>(text.size()));
        writeBytes(text.data(), text.size());
    }
    void writeBytes(const void* data, std::size_t size)
    {
        if (size == 0)
            return;
        if (m_stream && size >= stagingBytes)
            return writeThrough(data, size);
        const auto* bytes = static_cast<const std::uint8_t*>(data);
        m_bytes->insert(m_bytes->end(), bytes, bytes + size);
        if (m_stream && m_bytes->size() >= stagingBytes)
            handOver();
    }
    /// Numbers in little-endian order, whatever the machine's order.
    template <class T>
        requires std::is_arithmetic_v<T>
    void writeArray(const T* values, std::size_t count)
    {
        if constexpr (std::endian::native == std::endian::little || sizeof(T) == 1)
            writeBytes(values, count * sizeof(T));
        else
            for (std::size_t i = 0; i < count; ++i)
            {
                auto bytes = std::bit_cast<std::array<std::uint8_t, sizeof(T)>>(values[i]);
                std::reverse(bytes.begin(), bytes.end());
                writeBytes(bytes.data(), bytes.size());
            }
    }

    /// Writes a 64-bit placeholder and returns the position after it; endLength() stores the
    /// bytes written since.
    std::uint64_t beginLength()
    {
        write<std::uint64_t>(0);
        return position();
    }
    void endLength(std::uint64_t contentStart);
    /// Writes bytes again at a position written before (one of position()'s values), over
    /// what is there; the next byte still goes to the end.
    void overwrite(std::uint64_t at, const void* data, std::size_t size);


private:
    void writeThrough(const void* data, std::size_t size);
    void handOver();

    /// The caller's buffer, or the bytes held for the stream.
    ByteBuffer* m_bytes;
    ByteBuffer m_staging;
    std::ostream* m_stream = nullptr;
    /// The stream's position when the writer began; −1 for a stream that cannot seek.
    std::int64_t m_origin = 0;
    std::uint64_t m_handedOver = 0;
    bool m_failed = false;
};
}    // namespace Revududu
