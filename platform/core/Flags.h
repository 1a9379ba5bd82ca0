#pragma once

#include <cstdint>
#include <type_traits>

namespace Revududu
{
/// A set of bits named by the enumerators of E, kept in 32 bits. Enumerators are single bits (or
/// 0); a set is built from them with | and tested with test(). Value semantics, no validation:
/// bits without an enumerator are kept as given.
template <class E>
    requires std::is_enum_v<E>
class Flags
{
public:
    constexpr Flags() = default;
    constexpr Flags(E flag)
        : m_bits(static_cast<std::uint32_t>(flag))
    {
    }
    constexpr explicit Flags(std::uint32_t bits)
        : m_bits(bits)
    {
    }

    constexpr std::uint32_t bits() const { return m_bits; }
    constexpr bool empty() const { return m_bits == 0; }
    /// True when every bit of the flag is set (a flag of 0 is always contained).
    constexpr bool test(E flag) const
    {
        const auto bits = static_cast<std::uint32_t>(flag);
        return (m_bits & bits) == bits;
    }
    constexpr Flags& set(E flag, bool on = true)
    {
        const auto bits = static_cast<std::uint32_t>(flag);
        m_bits = on ? (m_bits | bits) : (m_bits & ~bits);
        return *this;
    }

    constexpr Flags operator|(Flags other) const { return Flags(m_bits | other.m_bits); }
    constexpr Flags operator&(Flags other) const { return Flags(m_bits & other.m_bits); }
    constexpr Flags& operator|=(Flags other)
    {
        m_bits |= other.m_bits;
        return *this;
    }
    constexpr bool operator==(const Flags&) const = default;

private:
    std::uint32_t m_bits = 0;
};
}    // namespace Revududu
