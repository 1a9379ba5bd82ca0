/*
 * Steps a 128-bit linear congruential state and folds each new state into 64 output bits.
 */
#include "platform/core/Pcg64Engine.h"

namespace Revududu::Random
{
namespace
{
constexpr unsigned __int128 multiplier =
    (static_cast<unsigned __int128>(0x2360ed051fc65da4ULL) << 64) | 0x4385df649fccf645ULL;
}

Pcg64Engine::Pcg64Engine(std::uint64_t seed, std::uint64_t stream)
    : m_increment((static_cast<unsigned __int128>(stream) << 1) | 1u)
{
    // The state is still 0, so this step leaves just the increment.
    step();
    m_state += seed;
    step();
}

void Pcg64Engine::step()
{
    m_state = m_state * multiplier + m_increment;
}

Pcg64Engine::result_type Pcg64Engine::operator()()
{
    step();
    const auto folded = static_cast<std::uint64_t>(m_state >> 64) ^ static_cast<std::uint64_t>(m_state);
    const auto rotation = static_cast<unsigned>(m_state >> 122);
    // The mask keeps the left shift below 64, which rotation 0 would otherwise reach.
    return (folded >> rotation) | (folded << ((64u - rotation) & 63u));
}
}    // namespace Revududu::Random
