// The centre of mass of a 256³ float image (16³ in the brief run), turned and moved in the
// world, weighted by intensity and above a threshold, on one thread and on all. The anchor is
// a hand-written one-pass OpenMP loop over the same data with four per-thread double sums;
// "vs_hand" is centerOfMass's time over the anchor's. On a thread with OpenGL the engine's
// figure is the GPU's.
#include "bench/imagemath/BenchTiming.h"
#include "bench/imagemath/HandPositionSums.h"
#include "bench/imagemath/PlacedWeightImage.h"
#include "imageutils/CenterOfMass.h"
#include "platform/image/SharedImage.h"

#include <benchmark/benchmark.h>

#include <cmath>
#include <cstdint>
#include <optional>

using namespace Revududu;

namespace
{
// The centre and mass by hand, from the same one-pass sums of w·(X, Y, Z, 1).
std::pair<Eigen::Vector3d, double> handCenterOfMass(const SharedImage& image, std::optional<double> threshold)
{
    const Eigen::Vector4d sum = threshold ? Bench::handPositionSums(image, [t = *threshold](double v) {
        return v > t ? 1.0 : 0.0;
    })
                                          : Bench::handPositionSums(image, [](double v) { return v; });
    const ImageDescriptor d = image.descriptor();
    return {sum.head<3>() / sum[3], sum[3] * d.spacing[0] * d.spacing[1] * d.spacing[2]};
}

void measureCenterOfMass(benchmark::State& state, std::optional<double> threshold)
{
    const SharedImage& image = Bench::placedWeightImage();
    const std::size_t voxels = image.descriptor().numberOfElements();
    std::pair<Eigen::Vector3d, double> engine, hand;
    Bench::measure(
        state, "vs_hand",
        [&] {
            engine = RivizedPluginUtils::centerOfMass(image, threshold);
            benchmark::DoNotOptimize(engine.first.data());
        },
        [&] {
            hand = handCenterOfMass(image, threshold);
            benchmark::DoNotOptimize(hand.first.data());
        },
        std::int64_t(voxels * sizeof(float)), std::int64_t(voxels));
    if (!engine.first.isApprox(hand.first, 1e-5) || std::abs(engine.second - hand.second) > 1e-5 * hand.second)
        state.SkipWithError("the engine's centre of mass differs from the hand loop's");
}

void BM_CenterOfMassWeighted(benchmark::State& state)
{
    measureCenterOfMass(state, std::nullopt);
}

void BM_CenterOfMassThresholded(benchmark::State& state)
{
    measureCenterOfMass(state, 0.5);
}
}    // namespace

BENCHMARK(BM_CenterOfMassWeighted)->Arg(1)->Arg(0)->UseManualTime()->Unit(benchmark::kMillisecond);
BENCHMARK(BM_CenterOfMassThresholded)->Arg(1)->Arg(0)->UseManualTime()->Unit(benchmark::kMillisecond);
