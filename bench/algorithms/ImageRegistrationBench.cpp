// Affine registration of the asymmetric phantom moved by 12° about (1, 2, 2)/3, scale 1.06 and
// (5, −3, 4) mm, at 96³ voxels of 1 mm (32³ of 3 mm in the brief run). Besides the time, the
// counters give how far the recovered motion is from the truth: the angle left over (degrees),
// the largest scaling error (per cent) and where the centre lands (mm).
#include "bench/SmokeRun.h"
#include "platform/algorithms/LinearImageRegistration.h"

#include "platform/image/SharedImageSet.h"
#include "tools/phantoms/Phantoms.h"

#include <Eigen/Geometry>
#include <Eigen/SVD>
#include <benchmark/benchmark.h>

#include <numbers>

using namespace Revududu;

namespace
{
void affineRegistration(benchmark::State& state)
{
    const int size = int(state.range(0));
    const double spacing = 96.0 / size;
    const Eigen::Affine3d truth = Eigen::Translation3d(5, -3, 4) * Eigen::Scaling(1.06) *
                                  Eigen::AngleAxisd(12.0 * std::numbers::pi / 180.0, Eigen::Vector3d(1, 2, 2) / 3.0);
    SharedImageSet fixed;
    fixed.add(Phantoms::image({size, size, size}, spacing, Eigen::Affine3d::Identity()));
    const std::shared_ptr<SharedImage> movingImage = Phantoms::image({size, size, size}, spacing, truth);
    const Eigen::Matrix4d start = movingImage->matrixToWorld();
    SharedImageSet moving;
    moving.add(movingImage);

    Eigen::Matrix4d motion = Eigen::Matrix4d::Identity();
    for (auto _ : state)
    {
        movingImage->setMatrixToWorld(start);
        LinearImageRegistration registration(&fixed, &moving);
        registration.setAffine(true);
        registration.compute();
        motion = registration.motion();
    }
    const Eigen::Matrix4d error = motion * truth.matrix();
    const Eigen::JacobiSVD<Eigen::Matrix3d> svd(error.block<3, 3>(0, 0), Eigen::ComputeFullU | Eigen::ComputeFullV);
    const Eigen::AngleAxisd rotation(Eigen::Matrix3d(svd.matrixU() * svd.matrixV().transpose()));
    const Eigen::Vector3d singular = svd.singularValues();
    state.counters["angle_error_deg"] = rotation.angle() * 180.0 / std::numbers::pi;
    state.counters["scale_error_pct"] = 100.0 * (singular.array() - 1.0).abs().maxCoeff();
    state.counters["translation_error_mm"] = error.block<3, 1>(0, 3).norm();
    state.counters["voxels_per_s"] = benchmark::Counter(double(size) * size * size, benchmark::Counter::kIsIterationInvariantRate);
}
}    // namespace

BENCHMARK(affineRegistration)->Arg(Bench::smokeRun() ? 32 : 96)->Unit(benchmark::kMillisecond);
