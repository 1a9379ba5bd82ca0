#pragma once

#include <benchmark/benchmark.h>
#include <omp.h>

#include <algorithm>
#include <chrono>
#include <cstdint>
#include <cstdlib>

// Timing shared by the image-expression benchmarks: an engine figure is reported with its
// ratio to an anchor (memset, memcpy, a hand-fused loop over the same data) measured in the
// same process, under the same thread count.
namespace Revududu::Bench
{
/// True in the brief run that keeps benchmarks from rotting: skip the large sizes.
inline bool smokeRun()
{
    return std::getenv("RIVIZED_BENCH_SMOKE") != nullptr;
}

/// The best of three runs, in seconds.
template <class F>
double bestSeconds(F run)
{
    double best = 1e300;
    for (int i = 0; i < 3; ++i)
    {
        const auto start = std::chrono::steady_clock::now();
        run();
        best = std::min(best, std::chrono::duration<double>(std::chrono::steady_clock::now() - start).count());
    }
    return best;
}

/// Runs `engine` under the thread count of the benchmark's first argument (0: all threads) and
/// reports its time per run over the anchor's best time as the counter `ratioName`, and the
/// voxels per second when `voxels` is given.
template <class Engine, class Anchor>
void measure(benchmark::State& state, const char* ratioName, Engine engine, Anchor anchor, std::int64_t bytes,
             std::int64_t voxels = 0)
{
    const int before = omp_get_max_threads();
    const int threads = state.range(0) == 0 ? omp_get_num_procs() : int(state.range(0));
    omp_set_num_threads(threads);
    const double anchorSeconds = bestSeconds(anchor);
    double total = 0.0;
    for (auto _ : state)
    {
        const auto start = std::chrono::steady_clock::now();
        engine();
        const double seconds = std::chrono::duration<double>(std::chrono::steady_clock::now() - start).count();
        total += seconds;
        state.SetIterationTime(seconds);
    }
    omp_set_num_threads(before);
    state.SetBytesProcessed(std::int64_t(state.iterations()) * bytes);
    state.counters["threads"] = threads;
    state.counters[ratioName] = total / double(state.iterations()) / anchorSeconds;
    if (voxels > 0)
    {
        state.counters["voxels_per_s"] =
            benchmark::Counter(double(voxels) * double(state.iterations()), benchmark::Counter::kIsRate);
        state.counters["anchor_voxels_per_s"] = double(voxels) / anchorSeconds;
    }
}
}    // namespace Revududu::Bench
