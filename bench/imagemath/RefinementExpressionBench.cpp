// The refinement's in-place expressions on a 256³ float distance image (16³ in the brief run),
// through the CPU engine, against a hand-written OpenMP loop doing the same double arithmetic
// (select, exp, store) per element: "vs_hand" is the median over the iterations of the engine's
// time over the hand loop's in the same iteration.
//
// - the crop weight, exp(−0.5 · select((d − 2) > 0, d, 0)), in place;
// - the distance channel, exp(−0.5 · d⁺) + exp(−0.1 · d⁺), in place on a one-image set.
//
// Each run starts from the same distances in [−20, 40] (restored untimed before each run), so
// that both branches of the selection keep being taken.
#include "bench/imagemath/BenchTiming.h"
#include "imagemath/CropWeight.h"
#include "imagemath/DistanceChannel.h"
#include "platform/image/TypedImage.h"

#include <benchmark/benchmark.h>
#include <omp.h>

#include <cmath>
#include <cstdint>
#include <cstring>
#include <functional>
#include <memory>
#include <utility>
#include <vector>

using namespace Revududu;
using namespace Revududu::ImageMath;

namespace
{
struct Distances
{
    std::shared_ptr<SharedImage> image;
    std::vector<float> pristine;

    float* elements() { return static_cast<TypedImage<float>*>(image->mem())->pointer(); }
    void restore()
    {
        float* e = elements();
        const auto n = std::int64_t(pristine.size());
#pragma omp parallel for schedule(static)
        for (std::int64_t i = 0; i < n; ++i)
            e[i] = pristine[std::size_t(i)];
    }
};

Distances distances()
{
    const ImageDescriptor d(PixelType::Float, Eigen::Vector3i::Constant(Bench::smokeRun() ? 16 : 256), 1);
    Distances result{std::make_shared<SharedImage>(std::shared_ptr<MemImage>(MemImage::create(d))), {}};
    result.pristine.resize(d.numberOfElements());
    for (std::size_t i = 0; i < result.pristine.size(); ++i)
        result.pristine[i] = -20.0f + float(i % 241) * 0.25f;
    result.restore();
    return result;
}

// Bench::measure with the data restored before every timed run of either side.
template <class Engine, class Anchor>
void measureInPlace(benchmark::State& state, Distances& data, Engine engine, Anchor anchor)
{
    const int before = omp_get_max_threads();
    const int threads = state.range(0) == 0 ? omp_get_num_procs() : int(state.range(0));
    omp_set_num_threads(threads);
    double anchorTotal = 0.0;
    std::vector<double> ratios;
    for (auto _ : state)
    {
        data.restore();
        const double anchorSeconds = Bench::seconds(anchor);
        anchorTotal += anchorSeconds;
        data.restore();
        const double engineSeconds = Bench::seconds(engine);
        ratios.push_back(engineSeconds / anchorSeconds);
        state.SetIterationTime(engineSeconds);
    }
    omp_set_num_threads(before);
    const double voxels = double(data.pristine.size()) * double(state.iterations());
    state.SetBytesProcessed(std::int64_t(voxels) * std::int64_t(2 * sizeof(float)));
    state.counters["threads"] = threads;
    state.counters["vs_hand"] = Bench::median(std::move(ratios));
    state.counters["voxels_per_s"] = benchmark::Counter(voxels, benchmark::Counter::kIsRate);
    state.counters["anchor_voxels_per_s"] = voxels / anchorTotal;
}

void BM_CropWeightInPlace(benchmark::State& state)
{
    static Distances data = distances();
    const ImageDescriptor d = data.image->descriptor();
    const std::size_t slice = d.sliceElements();
    measureInPlace(
        state, data, [&] { assignCropWeight(*data.image, 2.0, 2.0); },
        [&] {
            float* e = data.elements();
            const double k = -1.0 / 2.0;
#pragma omp parallel for schedule(static)
            for (int z = 0; z < d.slices; ++z)
                for (std::size_t i = std::size_t(z) * slice; i < std::size_t(z + 1) * slice; ++i)
                {
                    const double v = e[i];
                    e[i] = float(std::exp(k * (v - 2.0 > 0.0 ? v : 0.0)));
                }
            benchmark::DoNotOptimize(e);
        });
}

void BM_DistanceChannelOfOneImageSet(benchmark::State& state)
{
    static Distances data = distances();
    static SharedImageSet set = [] {
        SharedImageSet s;
        s.add(data.image);
        return s;
    }();
    const ImageDescriptor d = data.image->descriptor();
    const std::size_t slice = d.sliceElements();
    measureInPlace(
        state, data, [&] { assignDistanceChannel(set); },
        [&] {
            float* e = data.elements();
#pragma omp parallel for schedule(static)
            for (int z = 0; z < d.slices; ++z)
                for (std::size_t i = std::size_t(z) * slice; i < std::size_t(z + 1) * slice; ++i)
                {
                    const double v = e[i];
                    const double positive = v > 0.0 ? v : 0.0;
                    e[i] = float(std::exp(-0.5 * positive) + std::exp(-0.1 * positive));
                }
            benchmark::DoNotOptimize(e);
        });
}
}    // namespace

BENCHMARK(BM_CropWeightInPlace)->Arg(0)->Arg(1)->UseManualTime()->Unit(benchmark::kMillisecond);
BENCHMARK(BM_DistanceChannelOfOneImageSet)->Arg(0)->Arg(1)->UseManualTime()->Unit(benchmark::kMillisecond);
