#pragma once

#include "platform/core/Pcg64Engine.h"

#include <cstdint>

namespace Revududu::Random
{
/// The host's seeded random generator: a PCG64 engine plus the draws the plug-in makes from
/// it. The same seed always gives the same draws, on every platform, so that algorithms that
/// thin out point sets are reproducible.
class Generator
{
public:
    explicit Generator(std::uint64_t seed);

    /// A uniformly distributed integer in [lo, hi], both bounds included (so
    /// getUniformInteger(0, n - 1) picks one of n indices). Bounds given in the wrong order are
    /// taken as [hi, lo]. Unbiased for every range: draws that would favour some values are
    /// rejected and redrawn.
    std::int64_t getUniformInteger(std::int64_t lo, std::int64_t hi);

    /// The underlying engine, for callers that want raw 64-bit draws or a standard
    /// distribution. Its draws advance the same sequence as getUniformInteger.
    Pcg64Engine& engine() { return m_engine; }

private:
    Pcg64Engine m_engine;
};
}    // namespace Revududu::Random
