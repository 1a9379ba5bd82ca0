// Fill and copy of one image through the expression engine, against memset and memcpy of the
// same bytes. Each engine figure carries its ratio to the anchor ("vs_memset", "vs_memcpy",
// time per assignment over the anchor's best time): 1.0 is memory speed.
#include "imagemath/Array.h"
#include "imagemath/Scalar.h"

#include <benchmark/benchmark.h>
#include <omp.h>

#include <algorithm>
#include <chrono>
#include <cstdlib>
#include <cstring>
#include <memory>

using namespace Revududu;
using namespace Revududu::ImageMath;

namespace
{
int edge()
{
    return std::getenv("RIVIZED_BENCH_SMOKE") ? 16 : 512;
}

template <class T>
struct Images
{
    std::shared_ptr<SharedImage> source;
    std::shared_ptr<SharedImage> target;
    std::size_t bytes = 0;
};

template <class T>
Images<T>& images()
{
    static Images<T> cached = [] {
        const ImageDescriptor d(Utils::pixelTypeId<T>(), Eigen::Vector3i::Constant(edge()), 1);
        Images<T> made{std::make_shared<SharedImage>(std::shared_ptr<MemImage>(MemImage::create(d))),
                       std::make_shared<SharedImage>(std::shared_ptr<MemImage>(MemImage::create(d))),
                       d.numberOfElements() * sizeof(T)};
        return made;
    }();
    return cached;
}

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

// Runs `assign` under the thread count of the benchmark's argument (0: all threads) and
// reports its time relative to `anchor`.
template <class Assign, class Anchor>
void measure(benchmark::State& state, std::size_t bytes, const char* ratioName, Assign assign, Anchor anchor)
{
    const int before = omp_get_max_threads();
    const int threads = state.range(0) == 0 ? omp_get_num_procs() : int(state.range(0));
    const double anchorSeconds = bestSeconds(anchor);
    omp_set_num_threads(threads);
    double total = 0.0;
    for (auto _ : state)
    {
        const auto start = std::chrono::steady_clock::now();
        assign();
        const double seconds = std::chrono::duration<double>(std::chrono::steady_clock::now() - start).count();
        total += seconds;
        state.SetIterationTime(seconds);
    }
    omp_set_num_threads(before);
    state.SetBytesProcessed(int64_t(state.iterations()) * int64_t(bytes));
    state.counters["threads"] = threads;
    state.counters[ratioName] = total / double(state.iterations()) / anchorSeconds;
}

template <class T>
void BM_Fill(benchmark::State& state)
{
    Images<T>& im = images<T>();
    void* raw = im.target->mem()->data();
    measure(
        state, im.bytes, "vs_memset", [&] { Array<SharedImage>{*im.target} = Scalar<double>(7.0); },
        [&] { std::memset(raw, 7, im.bytes); benchmark::DoNotOptimize(raw); });
}

template <class T>
void BM_Copy(benchmark::State& state)
{
    Images<T>& im = images<T>();
    void* to = im.target->mem()->data();
    const void* from = im.source->mem()->data();
    measure(
        state, im.bytes, "vs_memcpy", [&] { Array<SharedImage>{*im.target} = Array<SharedImage>(*im.source); },
        [&] { std::memcpy(to, from, im.bytes); benchmark::DoNotOptimize(to); });
}
}    // namespace

BENCHMARK(BM_Fill<float>)->Arg(1)->Arg(0)->UseManualTime()->Unit(benchmark::kMillisecond);
BENCHMARK(BM_Fill<unsigned char>)->Arg(1)->Arg(0)->UseManualTime()->Unit(benchmark::kMillisecond);
BENCHMARK(BM_Copy<float>)->Arg(1)->Arg(0)->UseManualTime()->Unit(benchmark::kMillisecond);
BENCHMARK(BM_Copy<unsigned char>)->Arg(1)->Arg(0)->UseManualTime()->Unit(benchmark::kMillisecond);
