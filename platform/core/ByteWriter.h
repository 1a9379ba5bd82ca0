#pragma once

#include "platform/core/ByteBuffer.h"

#include <algorithm>
#include <bit>
#include <cstdint>
#include <cstring>
#include <string_view>
#include <type_traits>

namespace Revududu
{
/// Appends fixed-width little-endian numbers, length-prefixed texts and raw bytes to a byte
/// buffer. Lengths written with beginLength() are filled in by endLength() once the content is
/// known.
class ByteWriter
{
public:
    explicit ByteWriter(ByteBuffer& buffer)
        : m_buffer(buffer)
    {
    }

    ByteBuffer& buffer() { return m_buffer; }
    std::size_t size() const { return m_buffer.size(); }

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
        const auto* bytes = static_cast<const std::uint8_t*>(data);
        m_buffer.insert(m_buffer.end(), bytes, bytes + size);
    }
    /// Numbers in little-endian order, whatever the machine's order.
    template <class T>
        requires std::is_arithmetic_v<T>
    void writeArray(const T* values, std::size_t count)
    {
        const auto* bytes = reinterpret_cast<const std::uint8_t*>(values);
        const std::size_t start = m_buffer.size();
        m_buffer.insert(m_buffer.end(), bytes, bytes + count * sizeof(T));
        if constexpr (std::endian::native == std::endian::big && sizeof(T) > 1)
            for (std::size_t i = 0; i < count; ++i)
                std::reverse(m_buffer.begin() + start + i * sizeof(T), m_buffer.begin() + start + (i + 1) * sizeof(T));
    }

    /// Writes a 64-bit placeholder and returns where; endLength() stores the bytes since.
    std::size_t beginLength()
    {
        write<std::uint64_t>(0);
        return m_buffer.size();
    }
    void endLength(std::size_t contentStart)
    {
        const std::uint64_t length = m_buffer.size() - contentStart;
        ByteBuffer encoded;
        ByteWriter(encoded).write(length);
        std::memcpy(m_buffer.data() + contentStart - sizeof(length), encoded.data(), sizeof(length));
    }

private:
    ByteBuffer& m_buffer;
};
}    // namespace Revududu
