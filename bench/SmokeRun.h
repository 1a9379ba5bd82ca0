#pragma once

#include <cstdlib>

namespace Revududu::Bench
{
/// True in the brief run that keeps benchmarks from rotting (RIVIZED_BENCH_SMOKE, set by their
/// tests): skip the large sizes.
inline bool smokeRun()
{
    return std::getenv("RIVIZED_BENCH_SMOKE") != nullptr;
}
}    // namespace Revududu::Bench
