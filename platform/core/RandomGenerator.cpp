#include "platform/core/RandomGenerator.h"

#include <limits>
#include <utility>

namespace Revududu::Random
{
Generator::Generator(std::uint64_t seed)
    : m_engine(seed)
{
}

std::int64_t Generator::getUniformInteger(std::int64_t lo, std::int64_t hi)
{
    if (hi < lo)
        std::swap(lo, hi);
    const std::uint64_t span = static_cast<std::uint64_t>(hi) - static_cast<std::uint64_t>(lo);
    if (span == std::numeric_limits<std::uint64_t>::max())
        return static_cast<std::int64_t>(static_cast<std::uint64_t>(lo) + m_engine());

    // Lemire's multiply-and-reject: the high word of draw * count is uniform on [0, count) once
    // the low words below (2^64 mod count) are rejected.
    const std::uint64_t count = span + 1;
    auto product = static_cast<unsigned __int128>(m_engine()) * count;
    auto low = static_cast<std::uint64_t>(product);
    if (low < count)
    {
        const std::uint64_t threshold = (0 - count) % count;
        while (low < threshold)
        {
            product = static_cast<unsigned __int128>(m_engine()) * count;
            low = static_cast<std::uint64_t>(product);
        }
    }
    return static_cast<std::int64_t>(static_cast<std::uint64_t>(lo) + static_cast<std::uint64_t>(product >> 64));
}
}    // namespace Revududu::Random
