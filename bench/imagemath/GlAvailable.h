#pragma once

#include "platform/gl/VersionInfo.h"

#include <benchmark/benchmark.h>

namespace Revududu::Bench
{
/// True when this thread has the OpenGL that the GPU evaluator needs; otherwise the benchmark
/// is skipped with the reason.
inline bool glAvailable(benchmark::State& state)
{
    if (GL::versionInfo() >= Utils::Version(4, 4, 0))
        return true;
    state.SkipWithError("no OpenGL 4.4 on this thread");
    return false;
}
}    // namespace Revududu::Bench
