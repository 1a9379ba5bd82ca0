// Summing an expression over all voxels: the weighted homogeneous positions
// Σ w·(X, Y, Z, 1) of a 256³ float weight (16³ in the brief run), whose grid is turned and
// moved in the world, as sum() of combineChannels(coordinates, 1.0) × broadcast(w, 4), on one
// thread and on all. The anchor is a hand-written one-pass OpenMP reduction over the same data
// with per-thread double sums; "vs_hand" is the engine's time over the anchor's.
#include "bench/imagemath/BenchTiming.h"
#include "bench/imagemath/HandPositionSums.h"
#include "bench/imagemath/PlacedWeightImage.h"
#include "imagemath/Array.h"
#include "imagemath/BroadcastChannelsTpl.h"
#include "imagemath/CombineChannelsTpl.h"
#include "imagemath/Coordinates.h"
#include "imagemath/Operators.h"
#include "imagemath/ReductionWrapperTpl.h"

#include <benchmark/benchmark.h>

#include <cstdint>

using namespace Revududu;
using namespace Revududu::ImageMath;

namespace
{
void BM_WeightedPositionSum(benchmark::State& state)
{
    SharedImage& w = Bench::placedWeightImage();
    const std::size_t voxels = w.descriptor().numberOfElements();
    Eigen::VectorXd engine;
    Eigen::Vector4d hand;
    Bench::measure(
        state, "vs_hand",
        [&] {
            engine = (combineChannels(makeCoordinates(w, CoordinateType::World), 1.0) * broadcast(Array<SharedImage>(w), 4))
                         .sum();
            benchmark::DoNotOptimize(engine.data());
        },
        [&] {
            hand = Bench::handPositionSums(w, [](double v) { return v; });
            benchmark::DoNotOptimize(hand.data());
        },
        std::int64_t(voxels * sizeof(float)), std::int64_t(voxels));
    if (engine.size() != 4 || !engine.isApprox(Eigen::VectorXd(hand), 1e-9))
        state.SkipWithError("the engine's sums differ from the hand loop's");
}
}    // namespace

BENCHMARK(BM_WeightedPositionSum)->Arg(1)->Arg(0)->UseManualTime()->Unit(benchmark::kMillisecond);
