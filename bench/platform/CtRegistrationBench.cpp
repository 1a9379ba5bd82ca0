// One cost evaluation of the 2D/3D registration as the plug-in's cost function runs it: the
// synthetic CT made anew from a vertebra of about 23,000 triangles (1 mm), then its two 256²
// radiographs compared with two frames (every pixel, all threads). The anchor is a
// hand-written OpenMP loop doing the same CT fill (the same row crossings) and ray sums of
// trilinear samples at half-voxel steps (the radiographs take one bilinear sample a slab),
// without the registration's frame reads, support and correlation. Last, the whole rigid
// recovery of that vertebra from a start (4°, -3°, 5°) and (4, -3, 5) mm off.
#include "bench/SmokeRun.h"
#include "bench/platform/VertebraCtScene.h"
#include "platform/algorithms/MeshRowCrossings.h"
#include "platform/ct/Gl2D3DRegistration.h"
#include "platform/ct/Mesh2D3DRegistrationAlgorithm.h"

#include <benchmark/benchmark.h>

#include <Eigen/LU>

#include <cmath>

namespace
{
using namespace Revududu;

constexpr int benchFrameSize = Bench::ctFrameSize;

struct Scene : Bench::VertebraCtScene
{
    std::unique_ptr<SharedImageSet> frames = Testing::radiographFrames(*mesh, matrices, benchFrameSize);
};

void BM_CostEvaluation(benchmark::State& state)
{
    Scene scene;
    CT::SyntheticCTFromMeshAlgorithm ct;
    ct.setMesh(*scene.mesh);
    CT::Gl2D3DRegistration registration(*scene.frames, ct, 1);
    for (auto _ : state)
    {
        ct.update();
        benchmark::DoNotOptimize(registration.evaluate());
    }
    state.counters["triangles"] = scene.mesh->numberOfFaces();
}
BENCHMARK(BM_CostEvaluation)->Unit(benchmark::kMillisecond)->UseRealTime();

// Its two halves: the CT made anew, and the radiographs of a CT compared with the frames.
void BM_SyntheticCtUpdate(benchmark::State& state)
{
    Scene scene;
    CT::SyntheticCTFromMeshAlgorithm ct;
    ct.setMesh(*scene.mesh);
    for (auto _ : state)
        ct.update();
}
BENCHMARK(BM_SyntheticCtUpdate)->Unit(benchmark::kMillisecond)->UseRealTime();

void BM_RadiographComparison(benchmark::State& state)
{
    Scene scene;
    CT::SyntheticCTFromMeshAlgorithm ct;
    ct.setMesh(*scene.mesh);
    ct.update();
    CT::Gl2D3DRegistration registration(*scene.frames, ct, 1);
    for (auto _ : state)
        benchmark::DoNotOptimize(registration.evaluate());
}
BENCHMARK(BM_RadiographComparison)->Unit(benchmark::kMillisecond)->UseRealTime();

// The anchor: the fill and the ray sums written out in one place.
void BM_HandWrittenCtFillAndRaySums(benchmark::State& state)
{
    Scene scene;
    const auto bounds = scene.mesh->bounds();
    const Eigen::Vector3d low = (bounds.min().array() - 3.0).floor();
    const Eigen::Vector3d high = (bounds.max().array() + 3.0).ceil();
    const Eigen::Vector3i dims = (high - low).array().round().cast<int>() + 1;
    Eigen::Matrix4d toWorld = Eigen::Matrix4d::Identity();
    toWorld.topRightCorner<3, 1>() = low;
    std::vector<float> volume(std::size_t(dims.prod()));
    std::vector<float> sums(2 * std::size_t(benchFrameSize * benchFrameSize));
    const auto& matrices = scene.matrices;

    for (auto _ : state)
    {
        std::fill(volume.begin(), volume.end(), 0.0f);
        const MeshRowCrossings rows(*scene.mesh, toWorld.inverse() * scene.mesh->matrix());
#pragma omp parallel for schedule(dynamic, 1)
        for (int k = 0; k < dims.z(); ++k)
        {
            std::vector<double> xs;
            for (int j = 0; j < dims.y(); ++j)
                for (int sub = 0; sub < 4; ++sub)
                {
                    rows.crossings(j + (sub & 1 ? 0.25 : -0.25), k + (sub & 2 ? 0.25 : -0.25), xs);
                    float* row = volume.data() + (std::size_t(k) * dims.y() + j) * dims.x();
                    for (std::size_t c = 0; c + 1 < xs.size(); c += 2)
                        for (int i = std::max(0, int(std::floor(xs[c] + 0.5))); i <= std::min(dims.x() - 1, int(std::floor(xs[c + 1] + 0.5))); ++i)
                            row[i] += 0.25f * float(std::max(0.0, std::min(xs[c + 1], i + 0.5) - std::max(xs[c], i - 0.5)));
                }
        }
        for (std::size_t f = 0; f < matrices.size(); ++f)
        {
            const Eigen::Matrix3d inverse = matrices[f].leftCols<3>().inverse();
            const Eigen::Vector3d source = -inverse * matrices[f].col(3) - low;
#pragma omp parallel for schedule(dynamic, 64)
            for (int p = 0; p < benchFrameSize * benchFrameSize; ++p)
            {
                const Eigen::Vector3d d = (inverse * Eigen::Vector3d(p % benchFrameSize, p / benchFrameSize, 1.0)).normalized();
                double enter = 0.0, leave = 1e300;
                for (int a = 0; a < 3; ++a)
                {
                    double t0 = -source[a] / d[a], t1 = (dims[a] - 1 - source[a]) / d[a];
                    if (t0 > t1)
                        std::swap(t0, t1);
                    enter = std::max(enter, t0);
                    leave = std::min(leave, t1);
                }
                double sum = 0.0;
                for (double t = enter + 0.25; t < leave; t += 0.5)
                {
                    const Eigen::Vector3d at = source + t * d;
                    const int x = std::min(int(at.x()), dims.x() - 2), y = std::min(int(at.y()), dims.y() - 2),
                              z = std::min(int(at.z()), dims.z() - 2);
                    const float fx = float(at.x() - x), fy = float(at.y() - y), fz = float(at.z() - z);
                    const float* v = volume.data() + (std::size_t(z) * dims.y() + y) * dims.x() + x;
                    const std::size_t dy = dims.x(), dz = std::size_t(dims.x()) * dims.y();
                    const float c0 = (v[0] + fx * (v[1] - v[0])) + fy * ((v[dy] + fx * (v[dy + 1] - v[dy])) - (v[0] + fx * (v[1] - v[0])));
                    const float c1 = (v[dz] + fx * (v[dz + 1] - v[dz])) +
                                     fy * ((v[dz + dy] + fx * (v[dz + dy + 1] - v[dz + dy])) - (v[dz] + fx * (v[dz + 1] - v[dz])));
                    sum += c0 + fz * (c1 - c0);
                }
                sums[f * benchFrameSize * benchFrameSize + std::size_t(p)] = float(sum * 0.5);
            }
        }
        benchmark::DoNotOptimize(sums.data());
    }
}
BENCHMARK(BM_HandWrittenCtFillAndRaySums)->Unit(benchmark::kMillisecond)->UseRealTime();

// The brief run recovers the vertebra of the tests (a body of 1,280 triangles) from frames of
// 128²: the same path at a fraction of the work of the full one.
void BM_RigidRecovery(benchmark::State& state)
{
    const bool brief = Bench::smokeRun();
    const int frameSize = brief ? benchFrameSize / 2 : benchFrameSize;
    const int bodySubdivisions = brief ? 3 : 5;
    const std::unique_ptr<Mesh> fixed = Testing::vertebraLikeMesh(Eigen::Vector3d::Zero(), bodySubdivisions);
    const std::unique_ptr<SharedImageSet> frames =
        Testing::radiographFrames(*fixed, Testing::biplaneMatrices(frameSize), frameSize);
    for (auto _ : state)
    {
        state.PauseTiming();
        auto moved = Testing::vertebraLikeMesh(Eigen::Vector3d::Zero(), bodySubdivisions);
        Eigen::Matrix4d start = Eigen::Matrix4d::Identity();
        start.topLeftCorner<3, 3>() = Pose::eulerToMat({4, -3, 5});
        start.topRightCorner<3, 1>() = Eigen::Vector3d(4, -3, 5);
        moved->setMatrix(start);
        CT::Mesh2D3DRegistrationAlgorithm registration(*frames, *moved);
        state.ResumeTiming();
        registration.compute();
        const Eigen::Matrix3d rotation = moved->matrix().topLeftCorner<3, 3>();
        state.counters["angle error (deg)"] = Eigen::AngleAxisd(rotation).angle() * 180.0 / std::numbers::pi;
        state.counters["shift error (mm)"] = moved->matrix().topRightCorner<3, 1>().norm();
    }
}
BENCHMARK(BM_RigidRecovery)->Unit(benchmark::kSecond)->UseRealTime()->Iterations(1);
}    // namespace
