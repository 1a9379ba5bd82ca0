// a + b * c over three float images into a fourth, 128³ (16³ in the brief run): the host's GPU
// evaluator against the CPU engine on the same data. "vs_cpu_engine" is the GPU path's time
// over the CPU path's. On this machine the GPU is Mesa's llvmpipe, which runs on the CPU too:
// the figure is recorded, not a target; on a real GPU the same code is the fast path.
//
// The GPU figure includes what every assignment pays: the naming pass and text, the program
// from the cache, the leaves' upload as textures, the dispatch and the read-back into the
// target's memory image with the CPU path's storing rules.
#include "BenchTiming.h"
#include "imagemath/Array.h"
#include "imagemath/Operators.h"
#include "platform/gl/VersionInfo.h"
#include "platform/image/TypedImage.h"

#include <benchmark/benchmark.h>

#include <cstdint>
#include <memory>

using namespace Revududu;
using namespace Revududu::ImageMath;

namespace
{
std::shared_ptr<SharedImage> floatImage(float seed)
{
    const ImageDescriptor d(PixelType::Float, Eigen::Vector3i::Constant(Bench::smokeRun() ? 16 : 128), 1);
    auto image = std::make_shared<SharedImage>(std::shared_ptr<MemImage>(MemImage::create(d)));
    float* e = static_cast<TypedImage<float>*>(image->mem())->pointer();
    for (std::size_t i = 0; i < d.numberOfElements(); ++i)
        e[i] = seed + float(i % 97) * 0.25f;
    return image;
}

void BM_SumOfProductOnTheGpu(benchmark::State& state)
{
    if (GL::versionInfo() < Utils::Version(4, 4, 0))
    {
        state.SkipWithError("no OpenGL 4.4 on this thread");
        return;
    }
    static const auto a = floatImage(1.0f), b = floatImage(2.0f), c = floatImage(3.0f), out = floatImage(0.0f);
    const auto expression = Array<SharedImage>(*a) + Array<SharedImage>(*b) * Array<SharedImage>(*c);
    const std::int64_t elements = std::int64_t(out->descriptor().numberOfElements());
    Bench::measure(
        state, "vs_cpu_engine",
        [&] {
            if (!Array<SharedImage>(*out).assignGl(expression))
                state.SkipWithError("the GPU evaluator declined");
        },
        [&] {
            // The assignment's CPU path for a float target: the typed loop, then the mark.
            Array<SharedImage>(*out).convertToMemImgExpr<float>().assignFrom(expression.convertToMemImgExpr<float>());
            out->setDirtyMem();
        },
        4 * elements * std::int64_t(sizeof(float)), elements);
}
}    // namespace

BENCHMARK(BM_SumOfProductOnTheGpu)->Arg(0)->UseManualTime()->Unit(benchmark::kMillisecond);
