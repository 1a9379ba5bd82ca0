#pragma once

#include "platform/core/ByteBuffer.h"
#include "platform/core/MappedFile.h"

#include <algorithm>
#include <bit>
#include <cstdint>
#include <cstring>
#include <optional>
#include <string>
#include <string_view>
#include <type_traits>

namespace Revududu
{
/// Reads what ByteWriter wrote from a span of bytes, never past its end.
///
/// A read that does not fit into the bytes left fails: it gives a zero value, and the reader
/// is failed from then on, with nothing left to read, so later reads fail too and loops over
/// counts end. Counts and lengths are checked against the bytes left before anything is
/// allocated for them.
///
/// Reading the bytes of a MappedFile, a reader hands the pages it has passed back to the system
/// every passedPagesStep bytes, and copies large arrays out a step at a time: a decoder that
/// copies what it keeps holds no second copy of the file.
class ByteReader
{
public:
    static constexpr std::size_t passedPagesStep = std::size_t(1) << 20;

    ByteReader(const std::uint8_t* data, std::size_t size)
        : m_data(data)
        , m_size(size)
    {
    }
    explicit ByteReader(ByteBufferView bytes)
        : ByteReader(bytes.data(), bytes.size())
    {
    }

    bool failed() const { return m_failed; }
    std::size_t position() const { return m_position; }
    std::size_t remaining() const { return m_size - m_position; }
    const std::uint8_t* current() const { return m_data + m_position; }
    void fail()
    {
        m_failed = true;
        m_position = m_size;
    }

    template <class T>
        requires std::is_arithmetic_v<T>
    T read()
    {
        T value{};
        readArray(&value, 1);
        return value;
    }
    /// A byte that must be 0 or 1.
    bool readBool()
    {
        const auto value = read<std::uint8_t>();
        if (value > 1)
            fail();
        return value == 1;
    }
    std::string readString()
    {
        const auto length = read<std::uint32_t>();
        if (!fits(length, 1))
            return {};
        std::string text;
        if (length <= passedPagesStep)
        {
            text.assign(reinterpret_cast<const char*>(current()), length);
            advance(length);
        }
        else
        {
            text.resize(length);
            readArray(text.data(), length);
        }
        return text;
    }
    /// What readString() reads, as a view of the bytes read, for a caller that copies it at once.
    std::string_view readStringView()
    {
        const auto length = read<std::uint32_t>();
        if (!fits(length, 1))
            return {};
        const std::string_view text(reinterpret_cast<const char*>(current()), length);
        advance(length);
        return text;
    }
    template <class T>
        requires std::is_arithmetic_v<T>
    bool readArray(T* values, std::size_t count)
    {
        if (!fits(count, sizeof(T)))
        {
            std::fill(values, values + count, T{});
            return false;
        }
        auto* bytes = reinterpret_cast<std::uint8_t*>(values);
        for (std::size_t left = count * sizeof(T); left > 0;)
        {
            const std::size_t step = std::min(left, passedPagesStep);
            std::memcpy(bytes, current(), step);
            bytes += step;
            left -= step;
            advance(step);
        }
        if constexpr (std::endian::native == std::endian::big && sizeof(T) > 1)
            for (std::size_t i = 0; i < count; ++i)
            {
                auto* value = reinterpret_cast<std::uint8_t*>(values + i);
                std::reverse(value, value + sizeof(T));
            }
        return true;
    }
    /// A count of items of at least `bytesPerItem` bytes each (32-bit on file); none, and the
    /// reader failed, when that many items cannot fit into the bytes left.
    std::optional<std::size_t> readCount(std::size_t bytesPerItem)
    {
        const auto count = read<std::uint32_t>();
        if (m_failed || !fits(count, bytesPerItem))
            return std::nullopt;
        return count;
    }
    /// A reader of the next `length` bytes (a 64-bit length read first), and this reader moved
    /// past them; a failed, empty reader when they do not fit.
    ByteReader readSection()
    {
        const auto length = read<std::uint64_t>();
        return take(length);
    }
    /// A reader of the next `length` bytes, and this reader moved past them.
    ByteReader take(std::uint64_t length)
    {
        if (m_failed || length > remaining())
        {
            fail();
            ByteReader empty(m_data, 0);
            empty.fail();
            return empty;
        }
        ByteReader section(current(), std::size_t(length));
        m_position += std::size_t(length);
        return section;
    }

private:
    void advance(std::size_t length)
    {
        m_position += length;
        if (m_position - m_passed >= passedPagesStep)
        {
            MappedFile::passedPages(m_data + m_passed, current());
            m_passed = m_position;
        }
    }
    /// Whether `count` items of `size` bytes fit into what is left; fails the reader if not.
    bool fits(std::uint64_t count, std::size_t size)
    {
        if (m_failed || (size != 0 && count > remaining() / size))
        {
            fail();
            return false;
        }
        return true;
    }

    const std::uint8_t* m_data;
    std::size_t m_size;
    std::size_t m_position = 0;
    /// Up to where the pages passed were handed back.
    std::size_t m_passed = 0;
    bool m_failed = false;
};
}    // namespace Revududu
