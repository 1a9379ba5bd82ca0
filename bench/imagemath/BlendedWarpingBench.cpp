// The blended warp's arithmetic on the CPU engine (this executable runs without OpenGL), all
// threads, phase by phase and in total, against hand-written OpenMP loops over the same data
// (see BlendedWarpingScene.h). "vs_hand" is the engine's time over the hand loop's;
// "voxels_per_s" and "anchor_voxels_per_s" count voxels of the field's grid per pass: one pass
// per weight for the sum and the normalised weights, one for the background step.
#include "bench/imagemath/BenchTiming.h"
#include "bench/imagemath/BlendedWarpingScene.h"

#include <benchmark/benchmark.h>

using namespace Revududu;

namespace
{
std::int64_t passes(const Bench::BlendScene& s, std::int64_t perWeight, std::int64_t more)
{
    return s.voxels() * (perWeight * std::int64_t(s.weights.size()) + more);
}

void BM_BlendWeightSum(benchmark::State& state)
{
    Bench::BlendScene& s = Bench::blendScene();
    Bench::measure(
        state, "vs_hand", [&] { Bench::engineWeightSum(s); }, [&] { Bench::handWeightSum(s); },
        passes(s, 1, 2) * std::int64_t(sizeof(float)), passes(s, 1, 2));
}

void BM_BlendNormalisedWeights(benchmark::State& state)
{
    Bench::BlendScene& s = Bench::blendScene();
    Bench::measure(
        state, "vs_hand", [&] { Bench::engineNormalisedWeights(s); }, [&] { Bench::handNormalisedWeights(s); },
        passes(s, 4, 0) * std::int64_t(sizeof(float)), passes(s, 1, 0));
}

void BM_BlendBackgroundStep(benchmark::State& state)
{
    Bench::BlendScene& s = Bench::blendScene();
    Bench::measure(
        state, "vs_hand", [&] { Bench::engineBackgroundStep(s); }, [&] { Bench::handBackgroundStep(s); },
        s.voxels() * 10 * std::int64_t(sizeof(float)), s.voxels());
}

void BM_BlendTotal(benchmark::State& state)
{
    Bench::BlendScene& s = Bench::blendScene();
    Bench::measure(
        state, "vs_hand",
        [&] { Bench::engineBlend(s); }, [&] { Bench::handBlend(s); },
        passes(s, 5, 12) * std::int64_t(sizeof(float)), passes(s, 2, 3));
}
}    // namespace

BENCHMARK(BM_BlendWeightSum)->Arg(0)->UseManualTime()->Unit(benchmark::kMillisecond);
BENCHMARK(BM_BlendNormalisedWeights)->Arg(0)->UseManualTime()->Unit(benchmark::kMillisecond);
BENCHMARK(BM_BlendBackgroundStep)->Arg(0)->UseManualTime()->Unit(benchmark::kMillisecond);
BENCHMARK(BM_BlendTotal)->Arg(0)->UseManualTime()->Unit(benchmark::kMillisecond);
