#pragma once

#include "bench/SmokeRun.h"

#include <benchmark/benchmark.h>
#include <omp.h>

#include <algorithm>
#include <chrono>
#include <cstddef>
#include <cstdint>
#include <cstdlib>
#include <ctime>
#include <functional>
#include <utility>
#include <vector>

// Timing shared by the image-expression benchmarks: an engine figure is reported with its
// ratio to anchors (memset, memcpy, a hand-fused loop over the same data) measured in the
// same process, under the same thread count.
namespace Revududu::Bench
{
/// A reference run that an engine figure is compared with, and the name of the ratio counter.
struct Anchor
{
    const char* ratioName;
    std::function<void()> run;
};

/// The seconds `run` takes: wall-clock time, or with `threadTime` the calling thread's CPU
/// time, which other processes on a loaded machine do not lengthen.
template <class F>
double seconds(F&& run, bool threadTime = false)
{
    if (threadTime)
    {
        timespec start{}, end{};
        clock_gettime(CLOCK_THREAD_CPUTIME_ID, &start);
        run();
        clock_gettime(CLOCK_THREAD_CPUTIME_ID, &end);
        return double(end.tv_sec - start.tv_sec) + 1e-9 * double(end.tv_nsec - start.tv_nsec);
    }
    const auto start = std::chrono::steady_clock::now();
    run();
    return std::chrono::duration<double>(std::chrono::steady_clock::now() - start).count();
}

/// The median of `values` (the upper of the middle two of an even count; 0 for none).
inline double median(std::vector<double> values)
{
    if (values.empty())
        return 0.0;
    const auto middle = values.begin() + std::ptrdiff_t(values.size() / 2);
    std::nth_element(values.begin(), middle, values.end());
    return *middle;
}

/// Runs `engine` under the thread count of the benchmark's first argument (0: all threads) and
/// reports, per anchor, the median over the iterations of the engine's time over the anchor's
/// in the same iteration as the anchor's counter, and the voxels per second when `voxels` is
/// given. The anchors run under the same thread count, interleaved with the engine runs, so that
/// a change of load on a shared machine weighs on both sides of a ratio, and the median keeps
/// one iteration that a burst of load hit on one side only from moving it. With one thread the
/// times are the thread's CPU time.
template <class Engine>
void measure(benchmark::State& state, Engine engine, const std::vector<Anchor>& anchors, std::int64_t bytes,
             std::int64_t voxels = 0)
{
    const int before = omp_get_max_threads();
    const int threads = state.range(0) == 0 ? omp_get_num_procs() : int(state.range(0));
    omp_set_num_threads(threads);
    std::vector<double> anchorTotals(anchors.size(), 0.0);
    std::vector<std::vector<double>> ratios(anchors.size());
    std::vector<double> anchorSeconds(anchors.size());
    for (auto _ : state)
    {
        for (std::size_t a = 0; a < anchors.size(); ++a)
        {
            anchorSeconds[a] = seconds(anchors[a].run, threads == 1);
            anchorTotals[a] += anchorSeconds[a];
        }
        const double engineSeconds = seconds(engine, threads == 1);
        for (std::size_t a = 0; a < anchors.size(); ++a)
            ratios[a].push_back(engineSeconds / anchorSeconds[a]);
        state.SetIterationTime(engineSeconds);
    }
    omp_set_num_threads(before);
    const double iterations = double(state.iterations());
    state.SetBytesProcessed(std::int64_t(state.iterations()) * bytes);
    state.counters["threads"] = threads;
    for (std::size_t a = 0; a < anchors.size(); ++a)
        state.counters[anchors[a].ratioName] = median(std::move(ratios[a]));
    if (voxels > 0 && !anchors.empty())
    {
        state.counters["voxels_per_s"] = benchmark::Counter(double(voxels) * iterations, benchmark::Counter::kIsRate);
        state.counters["anchor_voxels_per_s"] = double(voxels) * iterations / anchorTotals[0];
    }
}

/// measure() against one anchor.
template <class Engine, class AnchorRun>
void measure(benchmark::State& state, const char* ratioName, Engine engine, AnchorRun anchor, std::int64_t bytes,
             std::int64_t voxels = 0)
{
    measure(state, engine, {Anchor{ratioName, anchor}}, bytes, voxels);
}
}    // namespace Revududu::Bench
