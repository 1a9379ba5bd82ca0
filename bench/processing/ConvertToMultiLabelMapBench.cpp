// Speed of drawing a collection into a label map: five vertebra-like meshes on a 256³ grid of
// 1 mm, scan conversion and label painting together, on one thread and on all. Its peer, VTK
// painting the same meshes (vtkPolyDataToImageStencil, then the stencil's voxels set to the
// label), is timed beside it in the same run by bench/algorithms/label_maps_against_vtk.py,
// which computes the ratio.
#include "bench/SmokeRun.h"
#include "bench/algorithms/FiveMeshes.h"
#include "model/GenericASC.h"
#include "model/GenericAnatomicalStructure.h"
#include "processing/ConvertToMultiLabelMap.h"
#include "platform/image/SharedImageSet.h"

#include <benchmark/benchmark.h>
#include <omp.h>

#include <cstdlib>

namespace Revududu
{
namespace
{
void BM_ConvertFiveMeshesToLabelMap(benchmark::State& state)
{
    const bool smoke = Bench::smokeRun();
    const int n = smoke ? 48 : Bench::fiveMeshesGridEdge;
    GenericASC collection;
    int level = 1;
    for (auto& mesh : Bench::fiveMeshes(n, smoke))
    {
        auto structure = std::make_unique<GenericAnatomicalStructure>("L" + std::to_string(level++));
        structure->meshes()["Body"] = std::move(mesh);
        collection.addAnatomicalStructure(std::move(structure));
    }
    ImageDescriptor d(PixelType::UnsignedByte, Eigen::Vector3i::Constant(n), 1);
    d.setSpacing(Eigen::Vector3d::Ones(), true);
    SharedImageSet reference;
    reference.add(std::make_shared<SharedImage>(ImageDescriptorWorld(d, Eigen::Matrix4d::Identity())));

    const int before = omp_get_max_threads();
    omp_set_num_threads(state.range(0) == 0 ? omp_get_num_procs() : int(state.range(0)));
    for (auto _ : state)
    {
        AnatomicalStructureProcessing::ConvertToMultiLabelMap algorithm(reference, collection);
        algorithm.compute();
        benchmark::DoNotOptimize(algorithm.takeOutput());
    }
    state.counters["threads"] = omp_get_max_threads();
    omp_set_num_threads(before);
}
BENCHMARK(BM_ConvertFiveMeshesToLabelMap)->Arg(1)->Arg(0)->Unit(benchmark::kMillisecond)->UseRealTime();
// The first run in a process, as a user meets it: fresh memory to touch and clear.
BENCHMARK(BM_ConvertFiveMeshesToLabelMap)
    ->Name("BM_ConvertFiveMeshesToLabelMapOnce")
    ->Arg(1)
    ->Arg(4)
    ->Iterations(1)
    ->Unit(benchmark::kMillisecond)
    ->UseRealTime();
}    // namespace
}    // namespace Revududu
