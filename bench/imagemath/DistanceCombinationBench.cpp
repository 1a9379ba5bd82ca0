// Merging the signed distance images of five meshes on 128³ (16³ in the brief run) as a
// structure's distance image does: the first copied into the result, the four others merged
// by least magnitude, one assignment each. The anchor is the same five passes as hand-written
// OpenMP loops over the same float images; "vs_hand" is the engine's time over theirs.
#include "bench/imagemath/BenchTiming.h"
#include "bench/imagemath/FloatsOf.h"
#include "imagemath/DeformationFieldExpressions.h"
#include "imagemath/DistanceCombination.h"
#include "platform/image/SharedImage.h"
#include "platform/image/TypedImage.h"

#include <benchmark/benchmark.h>

#include <cmath>
#include <cstring>
#include <memory>
#include <vector>

using namespace Revududu;

namespace
{
// Five distance images of spheres spread along z, each with its own centre.
std::vector<std::shared_ptr<SharedImage>> fiveDistances(int n)
{
    std::vector<std::shared_ptr<SharedImage>> images;
    for (int k = 0; k < 5; ++k)
    {
        auto image = std::make_shared<SharedImage>(
            ImageDescriptorWorld(ImageDescriptor(PixelType::Float, Eigen::Vector3i::Constant(n), 1), Eigen::Matrix4d::Identity()));
        float* d = static_cast<TypedImage<float>&>(*image->mem()).pointer();
        const Eigen::Vector3d centre(0.5 * n, 0.5 * n, (0.1 + 0.2 * k) * n);
        std::size_t i = 0;
        for (int z = 0; z < n; ++z)
            for (int y = 0; y < n; ++y)
                for (int x = 0; x < n; ++x, ++i)
                    d[i] = float((Eigen::Vector3d(x, y, z) - centre).norm() - 0.09 * n);
        image->setDirtyMem();
        images.push_back(image);
    }
    return images;
}

void handMerge(float* merged, const std::vector<std::shared_ptr<SharedImage>>& distances, std::ptrdiff_t count)
{
    const float* first = Bench::floatsOf(*distances[0]);
#pragma omp parallel for schedule(static)
    for (std::ptrdiff_t i = 0; i < count; ++i)
        merged[i] = first[i];
    for (std::size_t k = 1; k < distances.size(); ++k)
    {
        const float* d = Bench::floatsOf(*distances[k]);
#pragma omp parallel for schedule(static)
        for (std::ptrdiff_t i = 0; i < count; ++i)
            merged[i] = std::abs(merged[i]) < std::abs(d[i]) ? merged[i] : d[i];
    }
}

void BM_MergeFiveMeshDistances(benchmark::State& state)
{
    const int n = Bench::smokeRun() ? 16 : 128;
    const auto distances = fiveDistances(n);
    const auto merged = std::make_shared<SharedImage>(distances[0]->descriptorWorld());
    std::vector<float> hand(distances[0]->descriptor().numberOfElements());
    const auto count = std::ptrdiff_t(hand.size());
    Bench::measure(
        state, "vs_hand",
        [&] {
            ImageMath::copyImage(*merged, *distances[0]);
            for (std::size_t k = 1; k < distances.size(); ++k)
                ImageMath::combineDistances(*merged, *distances[k]);
            benchmark::DoNotOptimize(Bench::floatsOf(*merged));
        },
        [&] {
            handMerge(hand.data(), distances, count);
            benchmark::DoNotOptimize(hand.data());
        },
        std::int64_t(5 * hand.size() * sizeof(float)), std::int64_t(hand.size()));
    if (std::memcmp(Bench::floatsOf(*merged), hand.data(), hand.size() * sizeof(float)) != 0)
        state.SkipWithError("the engine's merge differs from the hand loop's");
}
}    // namespace

BENCHMARK(BM_MergeFiveMeshDistances)->Arg(1)->Arg(0)->UseManualTime()->Unit(benchmark::kMillisecond);
