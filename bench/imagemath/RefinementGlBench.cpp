// The refinement's in-place expressions on a 256³ float distance image (16³ in the brief run):
// the host's GPU evaluator against the CPU engine on the same image. "vs_cpu_engine" is the GPU
// path's time over the CPU path's. The GPU is Mesa's llvmpipe here, which runs on the CPU too:
// the figure is recorded, not a target.
//
// Both sides work in place on one image, one after the other, so each run reads what the
// previous one wrote (after the first run every distance lies inside the margin): the GPU's
// cost hardly depends on the values, and the CPU path's figure is the one of
// RefinementExpressionBench.
#include "bench/imagemath/BenchTiming.h"
#include "bench/imagemath/GlAvailable.h"
#include "imagemath/CropWeight.h"
#include "imagemath/DistanceChannel.h"
#include "platform/image/TypedImage.h"

#include <benchmark/benchmark.h>

#include <cstdint>
#include <memory>

using namespace Revududu;
using namespace Revududu::ImageMath;

namespace
{
std::shared_ptr<SharedImage> distanceImage()
{
    const ImageDescriptor d(PixelType::Float, Eigen::Vector3i::Constant(Bench::smokeRun() ? 16 : 256), 1);
    auto image = std::make_shared<SharedImage>(std::shared_ptr<MemImage>(MemImage::create(d)));
    float* e = static_cast<TypedImage<float>*>(image->mem())->pointer();
    for (std::size_t i = 0; i < d.numberOfElements(); ++i)
        e[i] = -20.0f + float(i % 241) * 0.25f;
    return image;
}

// The expression's CPU path into the image: the typed loop, then the mark.
template <class E>
void assignOnCpu(SharedImage& image, const E& expression)
{
    Array<SharedImage>(image).convertToMemImgExpr<float>().assignFrom(expression.template convertToMemImgExpr<float>());
    image.setDirtyMem();
}

// The GPU evaluator against the CPU path, both in place on `image`.
template <class E>
void measureOnTheGpu(benchmark::State& state, SharedImage& image, const E& expression)
{
    const std::int64_t elements = std::int64_t(image.descriptor().numberOfElements());
    Bench::measure(
        state, "vs_cpu_engine",
        [&] {
            if (!Array<SharedImage>(image).assignGl(expression))
                state.SkipWithError("the GPU evaluator declined");
        },
        [&] { assignOnCpu(image, expression); }, 2 * elements * std::int64_t(sizeof(float)), elements);
}

void BM_CropWeightOnTheGpu(benchmark::State& state)
{
    if (!Bench::glAvailable(state))
        return;
    static const auto image = distanceImage();
    measureOnTheGpu(state, *image, cropWeightExpression(*image, 2.0, 2.0));
}

void BM_DistanceChannelOnTheGpu(benchmark::State& state)
{
    if (!Bench::glAvailable(state))
        return;
    static const auto image = distanceImage();
    static SharedImageSet set = [] {
        SharedImageSet s;
        s.add(image);
        return s;
    }();
    measureOnTheGpu(state, *image, distanceChannelExpression(set).convertToSharedImgExpr(0));
}
}    // namespace

BENCHMARK(BM_CropWeightOnTheGpu)->Arg(0)->UseManualTime()->Unit(benchmark::kMillisecond);
BENCHMARK(BM_DistanceChannelOnTheGpu)->Arg(0)->UseManualTime()->Unit(benchmark::kMillisecond);
