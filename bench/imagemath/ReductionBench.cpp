// Summing an expression over all voxels: the weighted homogeneous positions
// Σ w·(X, Y, Z, 1) of a 256³ float weight (16³ in the brief run), whose grid is turned and
// moved in the world, as sum() of combineChannels(coordinates, 1.0) × broadcast(w, 4), on one
// thread and on all. The anchor is a hand-written one-pass OpenMP reduction over the same data
// with per-thread double sums; "vs_hand" is the engine's time over the anchor's.
#include "bench/imagemath/BenchTiming.h"
#include "bench/imagemath/HandPositionSums.h"
#include "imagemath/Array.h"
#include "imagemath/BroadcastChannelsTpl.h"
#include "imagemath/CombineChannelsTpl.h"
#include "imagemath/Coordinates.h"
#include "imagemath/Operators.h"
#include "imagemath/ReductionWrapperTpl.h"

#include <benchmark/benchmark.h>

#include <Eigen/Geometry>

#include <cmath>
#include <cstdint>
#include <memory>
#include <vector>

using namespace Revududu;
using namespace Revududu::ImageMath;

namespace
{
SharedImage& weight()
{
    static const std::unique_ptr<SharedImage> made = [] {
        const int edge = Bench::smokeRun() ? 16 : 256;
        ImageDescriptor d(PixelType::Float, Eigen::Vector3i::Constant(edge));
        d.spacing = Eigen::Vector3d(0.8, 0.9, 1.1);
        Eigen::Affine3d toWorld = Eigen::Translation3d(300, -20, 15) *
                                  Eigen::AngleAxisd(0.5, Eigen::Vector3d(1, 2, 3).normalized());
        auto image = std::make_unique<SharedImage>(ImageDescriptorWorld(d, toWorld.matrix()));
        float* w = static_cast<TypedImage<float>*>(image->mem())->pointer();
        for (std::size_t i = 0; i < d.numberOfElements(); ++i)
            w[i] = float(std::exp(-double(i % 1009) / 300.0));
        return image;
    }();
    return *made;
}

void BM_WeightedPositionSum(benchmark::State& state)
{
    SharedImage& w = weight();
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
