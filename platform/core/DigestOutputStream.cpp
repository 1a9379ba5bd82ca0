/*
 * Reduces written bytes to two running hashes, one for appended bytes and one for overwrites,
 * which digest() combines.
 */
#include "platform/core/DigestOutputStream.h"

#include <algorithm>

namespace Revududu
{
namespace
{
constexpr std::uint64_t fnvPrime = 1099511628211ull;

std::uint64_t mix(std::uint64_t hash, const char* data, std::size_t count)
{
    for (std::size_t i = 0; i < count; ++i)
        hash = (hash ^ std::uint8_t(data[i])) * fnvPrime;
    return hash;
}
}    // namespace

bool DigestOutputStream::Buffer::store(std::uint64_t position, const char* data, std::size_t count)
{
    // With end() at 10, five bytes at position 8 split into 2 overwritten and 3 appended ones.
    const std::size_t overwritten = std::size_t(std::min<std::uint64_t>(count, end() - position));
    if (overwritten > 0)
    {
        char at[sizeof(position)];
        // Shifting fixes the byte order, so the digest does not depend on the machine's.
        for (std::size_t i = 0; i < sizeof(position); ++i)
            at[i] = char(position >> (8 * i));
        m_overwritten = mix(mix(m_overwritten, at, sizeof(at)), data, overwritten);
    }
    m_appended = mix(m_appended, data + overwritten, count - overwritten);
    return true;
}

std::uint64_t DigestOutputStream::Buffer::digest() const
{
    return (m_appended ^ m_overwritten) * fnvPrime + m_overwritten;
}

DigestOutputStream::DigestOutputStream()
    : std::ostream(nullptr)
{
    // The base is constructed before m_buffer, so the buffer is attached only here; rdbuf() also
    // clears the error state that the null buffer set.
    rdbuf(&m_buffer);
}
}    // namespace Revududu
