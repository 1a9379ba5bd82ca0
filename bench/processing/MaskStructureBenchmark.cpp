// Speed of masking a 256³ frame by a vertebra-sized structure (one closed mesh of 20480
// triangles, 40 mm across) grown by 2 mm, on all threads. The anchor is the signed
// distance image of the same structure on the grid the mask is built on, which the masking
// cannot avoid: "anchorRatio" is the masking's time over the anchor's, measured in the same
// run (target at most 1.2).
#include "bench/imagemath/BenchTiming.h"
#include "imageutils/BoundingGrid.h"
#include "imageutils/DistanceImage.h"
#include "model/GenericAnatomicalStructure.h"
#include "platform/data/Mesh.h"
#include "platform/image/SharedImageSet.h"
#include "processing/MaskAnatomicalStructure.h"
#include "tests/platform/algorithms/TestMeshes.h"

#include <benchmark/benchmark.h>

#include <chrono>
#include <cstdlib>

namespace Revududu
{
namespace
{
using AnatomicalStructureProcessing::MaskAnatomicalStructure;

GenericAnatomicalStructure& vertebra()
{
    static const std::unique_ptr<GenericAnatomicalStructure> structure = [] {
        auto s = std::make_unique<GenericAnatomicalStructure>("L3");
        s->meshes().set("Revududu.Spine.Vertebra", Testing::icosphere(20.0, Bench::smokeRun() ? 2 : 5));
        return s;
    }();
    return *structure;
}

double seconds(const std::chrono::steady_clock::time_point& start)
{
    return std::chrono::duration<double>(std::chrono::steady_clock::now() - start).count();
}

void BM_MaskStructureAtThreshold2(benchmark::State& state)
{
    const int n = Bench::smokeRun() ? 48 : 256;
    ImageDescriptor d(PixelType::Short, Eigen::Vector3i::Constant(n), 1);
    SharedImageSet frames;
    frames.add(std::make_shared<SharedImage>(ImageDescriptorWorld(d, Eigen::Matrix4d::Identity())));
    const std::optional<ImageDescriptorWorld> grid = RivizedPluginUtils::boundingImageDescriptorWorld(
        vertebra(), 1.0, 2.0, std::nullopt, {RivizedPlugin::ContentType::Meshes});

    // One untimed run of each first: the first to run would otherwise pay alone for creating
    // the OpenGL context and compiling the shaders both share.
    MaskAnatomicalStructure::mask(frames, vertebra(), 2.0, MaskAnatomicalStructure::Intensity);
    RivizedPluginUtils::distanceImage(vertebra(), *grid);

    double masking = 0.0, anchor = 0.0;
    for (auto _ : state)
    {
        auto start = std::chrono::steady_clock::now();
        benchmark::DoNotOptimize(
            MaskAnatomicalStructure::mask(frames, vertebra(), 2.0, MaskAnatomicalStructure::Intensity));
        masking += seconds(start);
        start = std::chrono::steady_clock::now();
        benchmark::DoNotOptimize(RivizedPluginUtils::distanceImage(vertebra(), *grid));
        anchor += seconds(start);
    }
    state.counters["maskSeconds"] = masking / double(state.iterations());
    state.counters["anchorSeconds"] = anchor / double(state.iterations());
    state.counters["anchorRatio"] = masking / anchor;
    state.counters["triangles"] = vertebra().meshes().begin()->second.value()->numberOfFaces();
}
BENCHMARK(BM_MaskStructureAtThreshold2)->Unit(benchmark::kMillisecond)->UseRealTime();
}    // namespace
}    // namespace Revududu
