#pragma once

#include <cstdint>
#include <limits>

namespace Revududu::Random
{
/// The PCG64 engine (128-bit linear congruential state, XSL-RR output to 64 bits) of
/// O'Neill's PCG family. Seeding follows the reference implementation's pcg64_srandom(seed,
/// stream), so a (seed, stream) pair gives the same sequence as the reference, on every
/// platform and every run.
///
/// A uniform random bit generator in the standard's sense: it can drive std::shuffle and the
/// standard distributions. Copying an engine copies its position in the sequence.
class Pcg64Engine
{
public:
    using result_type = std::uint64_t;

    /// Stream used when the caller names none; any value selects an independent sequence.
    static constexpr std::uint64_t defaultStream = 0xda3e39cb94b95bdbULL;

    explicit Pcg64Engine(std::uint64_t seed, std::uint64_t stream = defaultStream);

    /// The next 64 random bits.
    result_type operator()();

    static constexpr result_type min() { return 0; }
    static constexpr result_type max() { return std::numeric_limits<result_type>::max(); }

private:
    void step();

    unsigned __int128 m_state = 0;
    unsigned __int128 m_increment = 1;
};
}    // namespace Revududu::Random
