// Fill and copy of one image through the expression engine, against memset and memcpy of the
// same bytes. Each engine figure carries its ratios (time per assignment over the anchor's) to
// one memset or memcpy call over all bytes ("vs_memset", "vs_memcpy") and to the same call
// over each thread's share of the bytes under the benchmark's thread count
// ("vs_parallel_memset", "vs_parallel_memcpy"): 1.0 is memory speed.
#include "bench/imagemath/BenchTiming.h"
#include "imagemath/Array.h"
#include "imagemath/Scalar.h"

#include <benchmark/benchmark.h>
#include <omp.h>

#include <cstdint>
#include <cstring>
#include <memory>

using namespace Revududu;
using namespace Revududu::ImageMath;

namespace
{
int assignedImageEdge()
{
    return Bench::smokeRun() ? 16 : 512;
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
        const ImageDescriptor d(Utils::pixelTypeId<T>(), Eigen::Vector3i::Constant(assignedImageEdge()), 1);
        Images<T> made{std::make_shared<SharedImage>(std::shared_ptr<MemImage>(MemImage::create(d))),
                       std::make_shared<SharedImage>(std::shared_ptr<MemImage>(MemImage::create(d))),
                       d.numberOfElements() * sizeof(T)};
        return made;
    }();
    return cached;
}

// Calls part(offset, length) for each OpenMP thread's share of `bytes`.
template <class F>
void byThreadShares(std::size_t bytes, F part)
{
#pragma omp parallel
    {
        const std::size_t member = std::size_t(omp_get_thread_num());
        const std::size_t members = std::size_t(omp_get_num_threads());
        const std::size_t begin = bytes * member / members;
        part(begin, bytes * (member + 1) / members - begin);
    }
}

template <class T>
void BM_Fill(benchmark::State& state)
{
    Images<T>& im = images<T>();
    auto* raw = static_cast<unsigned char*>(im.target->mem()->data());
    Bench::measure(
        state, [&] { Array<SharedImage>{*im.target} = Scalar<double>(7.0); },
        {{"vs_memset", [&] { std::memset(raw, 7, im.bytes); benchmark::DoNotOptimize(raw); }},
         {"vs_parallel_memset",
          [&] {
              byThreadShares(im.bytes, [&](std::size_t offset, std::size_t length) {
                  std::memset(raw + offset, 7, length);
              });
              benchmark::DoNotOptimize(raw);
          }}},
        std::int64_t(im.bytes));
}

template <class T>
void BM_Copy(benchmark::State& state)
{
    Images<T>& im = images<T>();
    auto* to = static_cast<unsigned char*>(im.target->mem()->data());
    const auto* from = static_cast<const unsigned char*>(im.source->mem()->data());
    Bench::measure(
        state, [&] { Array<SharedImage>{*im.target} = Array<SharedImage>(*im.source); },
        {{"vs_memcpy", [&] { std::memcpy(to, from, im.bytes); benchmark::DoNotOptimize(to); }},
         {"vs_parallel_memcpy",
          [&] {
              byThreadShares(im.bytes, [&](std::size_t offset, std::size_t length) {
                  std::memcpy(to + offset, from + offset, length);
              });
              benchmark::DoNotOptimize(to);
          }}},
        std::int64_t(im.bytes));
}
}    // namespace

BENCHMARK(BM_Fill<float>)->Arg(1)->Arg(0)->UseManualTime()->Unit(benchmark::kMillisecond);
BENCHMARK(BM_Fill<unsigned char>)->Arg(1)->Arg(0)->UseManualTime()->Unit(benchmark::kMillisecond);
BENCHMARK(BM_Copy<float>)->Arg(1)->Arg(0)->UseManualTime()->Unit(benchmark::kMillisecond);
BENCHMARK(BM_Copy<unsigned char>)->Arg(1)->Arg(0)->UseManualTime()->Unit(benchmark::kMillisecond);
