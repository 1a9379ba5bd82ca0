// The radiograph of a CT of a trunk, 256 × 256 × 200 voxels of 0.9 × 0.9 × 1.25 mm, that the
// volume's top and bottom slices cut, in one oblique perspective view that sees the whole
// volume (source 1000 mm from its centre, 30° above the axial plane, detector 614 mm wide at
// 1500 mm), at 256² and 1024² pixels, on one thread and on all of them. drr_body_against_
// plastimatch.py times the same sizes against plastimatch's drr on a richer trunk.
#include "bench/SmokeRun.h"
#include "platform/algorithms/ScalarGrid.h"
#include "platform/ct/DigitallyReconstructedRadiograph.h"
#include "platform/display/FrameProjection.h"

#include <benchmark/benchmark.h>

#include <Eigen/Geometry>

#include <omp.h>

#include <cmath>
#include <cstdint>
#include <cstdlib>
#include <numbers>
#include <vector>

namespace
{
using namespace Revududu;

ScalarGrid trunk()
{
    ScalarGrid volume;
    volume.dims = Eigen::Vector3i(256, 256, 200);
    const Eigen::Vector3d spacing(0.9, 0.9, 1.25);
    volume.pixelToWorld.diagonal().head<3>() = spacing;
    const Eigen::Vector3d lastCentre = (volume.dims.array() - 1).cast<double>();
    volume.pixelToWorld.topRightCorner<3, 1>() = -0.5 * spacing.cwiseProduct(lastCentre);
    volume.values.resize(std::size_t(volume.dims.prod()));
    std::size_t v = 0;
    for (int k = 0; k < volume.dims.z(); ++k)
        for (int j = 0; j < volume.dims.y(); ++j)
            for (int i = 0; i < volume.dims.x(); ++i, ++v)
            {
                const Eigen::Vector3d p = (volume.pixelToWorld * Eigen::Vector4d(i, j, k, 1)).head<3>();
                const double skin = std::pow(p.x() / 100.0, 2) + std::pow(p.y() / 72.0, 2);
                const double lung = std::pow((std::abs(p.x()) - 48.0) / 38.0, 2) + std::pow((p.y() + 5.0) / 45.0, 2);
                const double spine = std::pow(p.x() / 17.0, 2) + std::pow((p.y() - 45.0) / 15.0, 2);
                volume.values[v] = spine < 1.0 ? 0.045f : lung < 1.0 ? 0.004f : skin < 1.0 ? 0.02f : 0.0f;
            }
    return volume;
}

FrameProjection obliqueView(int size)
{
    const double elevation = std::numbers::pi / 6, azimuth = 35.0 * std::numbers::pi / 180.0;
    const Eigen::Vector3d towardsSource(std::cos(elevation) * std::cos(azimuth),
                                        std::cos(elevation) * std::sin(azimuth), std::sin(elevation));
    const Eigen::Vector3d axis = -towardsSource;
    const Eigen::Vector3d across = Eigen::Vector3d::UnitZ().cross(axis).normalized();
    const Eigen::Vector3d down = axis.cross(across);
    Eigen::Matrix3d rotation;
    rotation << across.transpose(), down.transpose(), axis.transpose();
    const double focal = 1500.0 / (614.0 / size), centre = 0.5 * (size - 1);
    Eigen::Matrix3d intrinsics;
    intrinsics << focal, 0.0, centre, 0.0, focal, centre, 0.0, 0.0, 1.0;
    FrameProjection frame;
    frame.width = frame.height = size;
    frame.matrix.leftCols<3>() = intrinsics * rotation;
    frame.matrix.col(3) = -intrinsics * rotation * (1000.0 * towardsSource);
    return frame;
}

void BM_RadiographOfATrunk(benchmark::State& state)
{
    static const ScalarGrid volume = trunk();
    const FrameProjection frame = obliqueView(int(state.range(0)));
    const int threads = omp_get_max_threads();
    if (state.range(1) == 1)
        omp_set_num_threads(1);
    for (auto _ : state)
        benchmark::DoNotOptimize(CT::DigitallyReconstructedRadiograph::render(volume, frame, 1).values.data());
    omp_set_num_threads(threads);
    state.counters["threads"] = state.range(1) == 1 ? 1 : threads;
}
// Arguments: pixels per side (the brief run leaves out 1024²), and 1 for one thread or 0 for as
// many as OpenMP allows.
BENCHMARK(BM_RadiographOfATrunk)
    ->ArgsProduct({Bench::smokeRun() ? std::vector<std::int64_t>{256}
                                                      : std::vector<std::int64_t>{256, 1024},
                   {1, 0}})
    ->Unit(benchmark::kMillisecond)
    ->UseRealTime();
}    // namespace
