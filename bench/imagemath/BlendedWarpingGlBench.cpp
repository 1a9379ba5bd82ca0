// The blended warp's three phases with OpenGL on, so that the library offers each step to the
// host's GPU evaluator (see BlendedWarpingScene.h), against the same hand-written CPU loops as
// the CPU figures. On this machine the GPU is Mesa's llvmpipe, which runs on the CPU too: the
// figure is recorded, not a target.
#include "bench/imagemath/BenchTiming.h"
#include "bench/imagemath/BlendedWarpingScene.h"
#include "bench/imagemath/GlAvailable.h"

#include <benchmark/benchmark.h>

using namespace Revududu;

namespace
{
void BM_BlendTotalOnTheGpu(benchmark::State& state)
{
    if (!Bench::glAvailable(state))
        return;
    Bench::BlendScene& s = Bench::blendScene();
    Bench::measure(
        state, "vs_hand",
        [&] { Bench::engineBlend(s); }, [&] { Bench::handBlend(s); },
        0, s.voxels() * std::int64_t(2 * s.weights.size() + 3));
}
}    // namespace

BENCHMARK(BM_BlendTotalOnTheGpu)->Arg(0)->UseManualTime()->Unit(benchmark::kMillisecond);
