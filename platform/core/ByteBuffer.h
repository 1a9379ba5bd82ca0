/*
 * Pairs an owning byte vector with a pointer-and-size window onto bytes held elsewhere; the window
 * is valid only while those bytes stay alive and in place.
 */
#pragma once

#include <cstddef>
#include <cstdint>
#include <string_view>
#include <vector>

namespace Revududu
{
/// An owning sequence of bytes.
using ByteBuffer = std::vector<std::uint8_t>;

/// A view of bytes owned elsewhere.
class ByteBufferView
{
public:
    ByteBufferView() = default;
    ByteBufferView(const std::uint8_t* data, std::size_t size)
        : m_data(data)
        , m_size(size)
    {
    }
    // Implicit, so a ByteBuffer can be passed wherever a view is taken. Growing the buffer
    // afterwards may reallocate it and leave the view dangling.
    ByteBufferView(const ByteBuffer& buffer)
        : m_data(buffer.data())
        , m_size(buffer.size())
    {
    }

    const std::uint8_t* data() const { return m_data; }
    std::size_t size() const { return m_size; }
    ByteBuffer copy() const { return ByteBuffer(m_data, m_data + m_size); }
    std::string_view asText() const { return {reinterpret_cast<const char*>(m_data), m_size}; }

private:
    const std::uint8_t* m_data = nullptr;
    std::size_t m_size = 0;
};
}    // namespace Revududu
