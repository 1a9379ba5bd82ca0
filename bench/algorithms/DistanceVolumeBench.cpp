// The signed distance volume of a vertebra-sized closed mesh (an asymmetric blob of about
// 60 × 50 × 35 mm, 20 000 faces) on a 256³ reference grid of 0.5 mm, the frame a structure's
// distance image, mask or descriptor channel is computed on; first argument: threads (0: all).
// The brief run uses 2 000 faces on 48³.
#include "bench/SmokeRun.h"
#include "platform/algorithms/DistanceVolumeAlgorithm.h"
#include "platform/image/SharedImageSet.h"

#include "tests/platform/algorithms/TestMeshes.h"

#include <benchmark/benchmark.h>
#include <omp.h>


using namespace Revududu;

namespace
{
void distanceVolume(benchmark::State& state)
{
    const bool smoke = Bench::smokeRun();
    const int edge = smoke ? 48 : 256;
    const Mesh mesh = smoke ? *Testing::asymmetricBlob(31, 32) : *Testing::asymmetricBlob(100, 100);
    ImageDescriptor descriptor(PixelType::Float, Eigen::Vector3i::Constant(edge), 1);
    descriptor.setSpacing(Eigen::Vector3d::Constant(128.0 / edge), true);
    SharedImageSet reference;
    reference.add(std::make_shared<SharedImage>(ImageDescriptorWorld(descriptor, Eigen::Matrix4d::Identity())));

    const int before = omp_get_max_threads();
    omp_set_num_threads(state.range(0) == 0 ? omp_get_num_procs() : int(state.range(0)));
    for (auto _ : state)
    {
        DistanceVolumeAlgorithm algorithm(&mesh, &reference);
        algorithm.compute();
        benchmark::DoNotOptimize(algorithm.takeOutput());
    }
    state.counters["faces"] = mesh.numberOfFaces();
    state.counters["threads"] = omp_get_max_threads();
    omp_set_num_threads(before);
}
}    // namespace

BENCHMARK(distanceVolume)->Arg(1)->Arg(0)->Unit(benchmark::kMillisecond)->UseRealTime();
