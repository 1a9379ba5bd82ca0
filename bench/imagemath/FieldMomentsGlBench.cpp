// The displacement field's weight and moments (see FieldMomentsScene.h) on the host's GPU
// against the CPU engine on the same data: "vs_cpu_engine" is the GPU path's time over the CPU
// path's (run on a thread without OpenGL). The GPU is Mesa's llvmpipe here, which runs on the
// CPU too: the figures are recorded, not targets.
#include "bench/imagemath/BenchTiming.h"
#include "bench/imagemath/FieldMomentsScene.h"
#include "bench/imagemath/GlAvailable.h"
#include "imagemath/AffineFieldMoments.h"
#include "imagemath/FieldGridWeight.h"

#include <benchmark/benchmark.h>

#include <cstdint>
#include <optional>
#include <thread>

using namespace Revududu;
using namespace Revududu::ImageMath;

namespace
{
// `step` on a thread without OpenGL: the CPU engine.
template <class F>
void onCpu(F step)
{
    std::thread(step).join();
}

void BM_FieldGridWeightOnTheGpu(benchmark::State& state)
{
    if (!Bench::glAvailable(state))
        return;
    const Bench::FieldMomentsScene& scene = Bench::fieldMomentsScene();
    const std::int64_t voxels = std::int64_t(scene.weight->descriptor().numberOfElements());
    Bench::measure(
        state, "vs_cpu_engine",
        [&] { benchmark::DoNotOptimize(fieldGridWeight(*scene.crop, *scene.field).get()); },
        [&] { onCpu([&] { benchmark::DoNotOptimize(fieldGridWeight(*scene.crop, *scene.field).get()); }); },
        voxels * std::int64_t(sizeof(float)), voxels);
}

void BM_AffineFieldMomentsOnTheGpu(benchmark::State& state)
{
    if (!Bench::glAvailable(state))
        return;
    const Bench::FieldMomentsScene& scene = Bench::fieldMomentsScene();
    const std::int64_t voxels = std::int64_t(scene.weight->descriptor().numberOfElements());
    std::optional<AffineFieldMoments> gpu;
    std::optional<AffineFieldMoments> cpu;
    Bench::measure(
        state, "vs_cpu_engine", [&] { gpu = affineFieldMoments(*scene.field, *scene.weight); },
        [&] { onCpu([&] { cpu = affineFieldMoments(*scene.field, *scene.weight); }); },
        voxels * std::int64_t(4 * sizeof(float)), voxels);
    if (!gpu || !cpu || !gpu->coordinateSums.isApprox(cpu->coordinateSums, 1e-4))
        state.SkipWithError("the GPU's moments differ from the CPU's");
}
}    // namespace

BENCHMARK(BM_FieldGridWeightOnTheGpu)->Arg(0)->UseManualTime()->Unit(benchmark::kMillisecond);
BENCHMARK(BM_AffineFieldMomentsOnTheGpu)->Arg(0)->UseManualTime()->Unit(benchmark::kMillisecond);
