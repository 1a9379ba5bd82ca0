// Speed of the host's processing algorithms that stand in for a peer's, on one thread and on
// all. The peers (scipy's distance_transform_edt and label with bincount, VTK's
// vtkPolyDataToImageStencil and vtkDiscreteFlyingEdges3D) are timed beside these benchmarks, in
// the same run and on the same inputs, by the scripts in this folder
// (edt_against_scipy.py, largest_component_against_scipy.py and label_maps_against_vtk.py),
// which compute the ratios: a peer's time measured once
// on another machine says nothing about this one under its present load.
#include "bench/SmokeRun.h"
#include "bench/algorithms/FiveMeshes.h"
#include "bench/algorithms/TrunkLabels.h"
#include "platform/algorithms/ConnectedComponentsAlgorithm.h"
#include "platform/algorithms/EuclideanDistanceTransform.h"
#include "platform/algorithms/GaussianFilter.h"
#include "platform/algorithms/LabelToMeshAlgorithm.h"
#include "platform/algorithms/MeshToLabelMapAlgorithm.h"
#include "platform/data/Mesh.h"
#include "platform/image/SharedImageSet.h"
#include "platform/image/TypedImage.h"

#include <benchmark/benchmark.h>
#include <omp.h>

#include <Eigen/Geometry>

#include <cmath>
#include <cstdlib>
#include <numbers>
#include <random>

namespace Revududu
{
namespace
{
int volumeEdge()
{
    return Bench::smokeRun() ? 48 : 256;
}

/// Runs `body` once per iteration under the thread count of the first argument (0: all).
template <class Body>
void timed(benchmark::State& state, Body body)
{
    const int before = omp_get_max_threads();
    omp_set_num_threads(state.range(0) == 0 ? omp_get_num_procs() : int(state.range(0)));
    for (auto _ : state)
        body();
    state.counters["threads"] = omp_get_max_threads();
    omp_set_num_threads(before);
}

/// A ball and a box, the mask the scipy comparison uses, on an n³ grid.
std::vector<unsigned char> ballAndBox(int n)
{
    std::vector<unsigned char> mask(std::size_t(n) * n * n);
    std::size_t i = 0;
    for (int z = 0; z < n; ++z)
        for (int y = 0; y < n; ++y)
            for (int x = 0; x < n; ++x, ++i)
            {
                const Eigen::Vector3d p = Eigen::Vector3d(x, y, z) / n;
                const bool ball = (p - Eigen::Vector3d(0.35, 0.4, 0.45)).norm() < 0.2;
                const bool box = (p.array() > Eigen::Array3d(0.6, 0.55, 0.5)).all() && (p.array() < 0.85).all();
                mask[i] = ball || box;
            }
    return mask;
}

void BM_DistanceTransformBothSides(benchmark::State& state)
{
    const int n = volumeEdge();
    const std::vector<unsigned char> mask = ballAndBox(n);
    std::vector<unsigned char> background(mask.size());
    for (std::size_t i = 0; i < mask.size(); ++i)
        background[i] = !mask[i];
    const Eigen::Vector3d spacing(2.5, 1.0, 0.8);
    timed(state, [&] {
        benchmark::DoNotOptimize(squaredEuclideanDistanceTransform(mask, Eigen::Vector3i::Constant(n), spacing));
        benchmark::DoNotOptimize(squaredEuclideanDistanceTransform(background, Eigen::Vector3i::Constant(n), spacing));
    });
}
BENCHMARK(BM_DistanceTransformBothSides)->Arg(1)->Arg(0)->Unit(benchmark::kMillisecond)->UseRealTime();

std::unique_ptr<SharedImageSet> cube(int n, PixelType type)
{
    ImageDescriptor d(type, Eigen::Vector3i::Constant(n), 1);
    d.setSpacing(Eigen::Vector3d::Ones(), true);
    auto set = std::make_unique<SharedImageSet>();
    set->add(std::make_shared<SharedImage>(ImageDescriptorWorld(d, Eigen::Matrix4d::Identity())));
    return set;
}

int fiveMeshesEdge()
{
    return Bench::smokeRun() ? 48 : Bench::fiveMeshesGridEdge;
}

void BM_ScanConvertFiveMeshes(benchmark::State& state)
{
    const int n = fiveMeshesEdge();
    auto meshes = Bench::fiveMeshes(n, Bench::smokeRun());
    auto reference = cube(n, PixelType::UnsignedByte);
    timed(state, [&] {
        for (auto& mesh : meshes)
        {
            MeshToLabelMapAlgorithm algorithm(mesh.get(), reference.get());
            algorithm.compute();
            benchmark::DoNotOptimize(algorithm.takeOutput());
        }
    });
}
BENCHMARK(BM_ScanConvertFiveMeshes)->Arg(1)->Arg(0)->Unit(benchmark::kMillisecond)->UseRealTime();
// The first run in a process, as a user meets it: fresh memory to touch and clear.
BENCHMARK(BM_ScanConvertFiveMeshes)
    ->Name("BM_ScanConvertFiveMeshesOnce")
    ->Arg(1)
    ->Arg(4)
    ->Iterations(1)
    ->Unit(benchmark::kMillisecond)
    ->UseRealTime();

/// A byte map of those dimensions and spacing, centred on the origin, holding `voxels`.
std::unique_ptr<SharedImageSet> labelMap(const Eigen::Vector3i& dims, const Eigen::Vector3d& spacing,
                                         const std::vector<unsigned char>& voxels)
{
    ImageDescriptor d(PixelType::UnsignedByte, dims, 1);
    d.setSpacing(spacing, true);
    auto labels = std::make_unique<SharedImageSet>();
    labels->add(std::make_shared<SharedImage>(ImageDescriptorWorld(d, Eigen::Matrix4d::Identity())));
    std::copy(voxels.begin(), voxels.end(), dynamic_cast<TypedImage<unsigned char>*>(labels->mem(0))->pointer());
    return labels;
}

void surfacesOfEveryLabel(benchmark::State& state, SharedImageSet& labels, const std::vector<unsigned char>& values)
{
    timed(state, [&] {
        LabelToMeshAlgorithm algorithm(&labels);
        algorithm.labelMode.setValue(true);
        algorithm.labelValues.setValue(values);
        algorithm.compute();
        benchmark::DoNotOptimize(algorithm.takeOutput());
    });
}

/// Five labels in a mostly empty grid.
void BM_SurfacesOfFiveLabels(benchmark::State& state)
{
    const int n = fiveMeshesEdge();
    auto labels = labelMap(Eigen::Vector3i::Constant(n), Eigen::Vector3d::Ones(), Bench::fiveMeshLabels(n, Bench::smokeRun()));
    surfacesOfEveryLabel(state, *labels, {1, 2, 3, 4, 5});
}
BENCHMARK(BM_SurfacesOfFiveLabels)->Arg(1)->Arg(4)->Arg(0)->Unit(benchmark::kMillisecond)->UseRealTime();

/// Every label of a dense trunk-like map, where the labels fill most of the grid.
void BM_SurfacesOfTrunkLabels(benchmark::State& state)
{
    const int coarsening = Bench::smokeRun() ? 8 : 1;
    const Eigen::Vector3i dims = Bench::trunkDimensions / coarsening;
    const Eigen::Vector3d spacing = Bench::trunkSpacing * coarsening;
    auto labels = labelMap(dims, spacing, Bench::trunkLabels(dims, spacing));
    surfacesOfEveryLabel(state, *labels, Bench::trunkLabelValues());
}
BENCHMARK(BM_SurfacesOfTrunkLabels)->Arg(1)->Arg(4)->Arg(0)->Unit(benchmark::kMillisecond)->UseRealTime();

/// Smoothed noise above its median: the mask of the scipy comparison (there drawn by numpy),
/// with hundreds of components of many sizes.
std::unique_ptr<SharedImageSet> smoothedNoiseMask(int n)
{
    std::vector<float> noise(std::size_t(n) * n * n);
    std::mt19937 random(7);
    std::uniform_real_distribution<float> uniform(0.0f, 1.0f);
    for (float& v : noise)
        v = uniform(random);
    gaussianFilter(noise, Eigen::Vector3i::Constant(n), Eigen::Vector3d::Constant(2.0));
    std::vector<float> sorted = noise;
    std::nth_element(sorted.begin(), sorted.begin() + std::ptrdiff_t(sorted.size() / 2), sorted.end());
    const float median = sorted[sorted.size() / 2];
    auto set = cube(n, PixelType::UnsignedByte);
    unsigned char* voxels = dynamic_cast<TypedImage<unsigned char>*>(set->mem(0))->pointer();
    for (std::size_t i = 0; i < noise.size(); ++i)
        voxels[i] = noise[i] > median;
    return set;
}

void BM_LargestComponentOfSmoothedNoise(benchmark::State& state)
{
    auto mask = smoothedNoiseMask(volumeEdge());
    timed(state, [&] {
        ConnectedComponentsAlgorithm algorithm(*mask);
        algorithm.threshold.setValue(0.5f);
        algorithm.compute();
        benchmark::DoNotOptimize(algorithm.takeOutput());
    });
}
BENCHMARK(BM_LargestComponentOfSmoothedNoise)->Arg(1)->Arg(0)->Unit(benchmark::kMillisecond)->UseRealTime();
}    // namespace
}    // namespace Revududu
