// The host's GPU paths against the CPU engine on the same data; "vs_cpu_engine" is the GPU
// path's time over the CPU path's (all threads). On this machine the GPU is Mesa's llvmpipe,
// which runs on the CPU too: the figures are recorded, not targets; on a real GPU the same code
// is the fast path.
// - a + b * c over three float images into a fourth, 128³ (16³ in the brief run). The GPU
//   figure includes what every assignment pays: the naming pass and text, the program from the
//   cache, the leaves' upload as textures, the dispatch and the read-back into the target's
//   memory image with the CPU path's storing rules.
// - sum() of combineChannels(coordinates, 1.0) × broadcast(w, 4) over a 256³ float weight (16³
//   in the brief run) on a turned and moved grid: the GPU reduction, with the same fixed costs
//   and the upload of the weight, against the CPU engine's sum.
#include "bench/imagemath/BenchTiming.h"
#include "bench/imagemath/GlAvailable.h"
#include "bench/imagemath/PlacedWeightImage.h"
#include "imagemath/Array.h"
#include "imagemath/BroadcastChannelsTpl.h"
#include "imagemath/CombineChannelsTpl.h"
#include "imagemath/Coordinates.h"
#include "imagemath/Operators.h"
#include "imagemath/ReductionWrapperTpl.h"
#include "platform/image/TypedImage.h"

#include <benchmark/benchmark.h>

#include <Eigen/Geometry>

#include <cmath>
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
    if (!Bench::glAvailable(state))
        return;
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

void BM_WeightedPositionSumOnTheGpu(benchmark::State& state)
{
    if (!Bench::glAvailable(state))
        return;
    SharedImage& w = Bench::placedWeightImage();
    const auto tree = combineChannels(makeCoordinates(w, CoordinateType::World), 1.0) * broadcast(Array<SharedImage>(w), 4);
    using Tree = std::remove_const_t<decltype(tree)>;
    const internal::ReductionWrapperTpl<ImgOps::add, Tree> wrapper(tree, ImgOps::add(), Selection());
    const auto typed = tree.convertToMemImgExpr<float>();
    const internal::ReductionWrapperTpl<ImgOps::add, std::remove_const_t<decltype(typed)>, true> cpu(
        typed, ImgOps::add(), Selection());
    const std::int64_t voxels = std::int64_t(w.descriptor().numberOfElements());
    Eigen::VectorXd gpuSums, cpuSums;
    Bench::measure(
        state, "vs_cpu_engine",
        [&] {
            if (!wrapper.reduceGl(gpuSums, nullptr))
                state.SkipWithError("the GPU reduction declined");
        },
        [&] { cpuSums = cpu.evalImplTypedImage(nullptr); }, voxels * std::int64_t(sizeof(float)), voxels);
    if (gpuSums.size() != 4 || !gpuSums.isApprox(cpuSums, 1e-5))
        state.SkipWithError("the GPU's sums differ from the CPU engine's");
}
}    // namespace

BENCHMARK(BM_WeightedPositionSumOnTheGpu)->Arg(0)->UseManualTime()->Unit(benchmark::kMillisecond);
BENCHMARK(BM_SumOfProductOnTheGpu)->Arg(0)->UseManualTime()->Unit(benchmark::kMillisecond);
