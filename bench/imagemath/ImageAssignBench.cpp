// Fill and copy of one image through the expression engine, against memset and memcpy of the
// same bytes. Each engine figure carries its ratio to the anchor ("vs_memset", "vs_memcpy",
// time per assignment over the anchor's best time): 1.0 is memory speed.
#include "BenchTiming.h"
#include "imagemath/Array.h"
#include "imagemath/Scalar.h"

#include <benchmark/benchmark.h>

#include <cstdint>
#include <cstring>
#include <memory>

using namespace Revududu;
using namespace Revududu::ImageMath;

namespace
{
int edge()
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
        const ImageDescriptor d(Utils::pixelTypeId<T>(), Eigen::Vector3i::Constant(edge()), 1);
        Images<T> made{std::make_shared<SharedImage>(std::shared_ptr<MemImage>(MemImage::create(d))),
                       std::make_shared<SharedImage>(std::shared_ptr<MemImage>(MemImage::create(d))),
                       d.numberOfElements() * sizeof(T)};
        return made;
    }();
    return cached;
}

template <class T>
void BM_Fill(benchmark::State& state)
{
    Images<T>& im = images<T>();
    void* raw = im.target->mem()->data();
    Bench::measure(
        state, "vs_memset", [&] { Array<SharedImage>{*im.target} = Scalar<double>(7.0); },
        [&] { std::memset(raw, 7, im.bytes); benchmark::DoNotOptimize(raw); }, std::int64_t(im.bytes));
}

template <class T>
void BM_Copy(benchmark::State& state)
{
    Images<T>& im = images<T>();
    void* to = im.target->mem()->data();
    const void* from = im.source->mem()->data();
    Bench::measure(
        state, "vs_memcpy", [&] { Array<SharedImage>{*im.target} = Array<SharedImage>(*im.source); },
        [&] { std::memcpy(to, from, im.bytes); benchmark::DoNotOptimize(to); }, std::int64_t(im.bytes));
}
}    // namespace

BENCHMARK(BM_Fill<float>)->Arg(1)->Arg(0)->UseManualTime()->Unit(benchmark::kMillisecond);
BENCHMARK(BM_Fill<unsigned char>)->Arg(1)->Arg(0)->UseManualTime()->Unit(benchmark::kMillisecond);
BENCHMARK(BM_Copy<float>)->Arg(1)->Arg(0)->UseManualTime()->Unit(benchmark::kMillisecond);
BENCHMARK(BM_Copy<unsigned char>)->Arg(1)->Arg(0)->UseManualTime()->Unit(benchmark::kMillisecond);
