// One ICP iteration (correspondence search and fit) at 10k, 50k and 200k points per cloud, on
// one thread and on all: rigid point-to-point without robust weighting (the case Open3D's
// registration_icp computes, its per-iteration time the anchor that icp_against_open3d.py
// measures), with robust weighting, and symmetric.
//
// PointCloudICP against the engine alone (configureAndRunICP) on the same sets and iterations:
// the method's own work (collecting the clouds, fitting and applying the deformation) is the
// difference.
#include "bench/SmokeRun.h"
#include "registration/ConfigureAndRunICP.h"
#include "registration/ICPCore.h"
#include "registration/PointCloudICP.h"

#include "model/GenericASC.h"
#include "model/GenericAnatomicalStructure.h"
#include "platform/core/ScopedLogCapture.h"
#include "platform/data/PointCloud.h"

#include <Eigen/Geometry>
#include <benchmark/benchmark.h>

#include <omp.h>

#include <cstdlib>
#include <random>

using namespace Revududu;
using namespace Revududu::ASCRegistrationMethods;
using ICPUtils::CorrespondenceDirection;
using ICPUtils::DeformationModel;

namespace
{
using Sets = std::vector<ICPUtils::PointsWithMetadata>;

// A noisy, non-symmetric cloud and its copy moved by 10 degrees and a few millimetres.
std::pair<Sets, Sets> clouds(int n)
{
    std::mt19937 engine(3);
    std::uniform_real_distribution<double> unit(-1.0, 1.0);
    std::normal_distribution<double> noise(0.0, 0.2);
    const Eigen::Matrix3d r = Eigen::AngleAxisd(0.17, Eigen::Vector3d(1, 2, 3).normalized()).toRotationMatrix();
    std::vector<Eigen::Vector3d> moving;
    std::vector<Eigen::Vector3d> fixed;
    for (int k = 0; k < n; ++k)
    {
        const Eigen::Vector3d p = Eigen::Vector3d(unit(engine), unit(engine), unit(engine)).cwiseProduct(Eigen::Vector3d(80, 50, 30));
        moving.push_back(p);
        fixed.push_back(r * p + Eigen::Vector3d(4, -3, 2) + Eigen::Vector3d(noise(engine), noise(engine), noise(engine)));
    }
    return {Sets{{RivizedPlugin::ContentType::PointClouds, "s", "k", std::move(fixed)}},
            Sets{{RivizedPlugin::ContentType::PointClouds, "s", "k", std::move(moving)}}};
}

int threadsOf(const benchmark::State& state)
{
    return state.range(1) == 0 ? omp_get_num_procs() : int(state.range(1));
}

void iteration(benchmark::State& state, CorrespondenceDirection direction, bool robust)
{
    auto [fixed, moving] = clouds(int(state.range(0)));
    const int previous = omp_get_max_threads();
    omp_set_num_threads(threadsOf(state));
    AffineLinearFit<DeformationModel::Rigid> fit(1);
    fit.robust = robust;
    ICPCore<AffineLinearFit<DeformationModel::Rigid>> engine(fit, fixed, moving);
    engine.correspondenceDirection.setValue(direction);
    engine.initCaches();
    Eigen::Matrix4d h = Eigen::Matrix4d::Identity();
    for (auto _ : state)
    {
        h = engine.singleIteration(h);
        benchmark::DoNotOptimize(h.data());
    }
    omp_set_num_threads(previous);
    state.counters["threads"] = threadsOf(state);
    state.SetItemsProcessed(state.iterations() * state.range(0));
}

void arguments(benchmark::internal::Benchmark* b)
{
    const bool smoke = Bench::smokeRun();
    for (int n : {10000, 50000, 200000})
        for (int threads : {1, 0})
            if (!smoke || n == 10000)
                b->Args({n, threads});
    b->ArgNames({"points", "threads"})->Unit(benchmark::kMillisecond);
}

constexpr int methodIterations = 10;

// pointCloudICP and engineAlone are compared with each other (the method's own work is the
// difference). Each run allocates clouds of megabytes, which glibc hands back to the system and
// takes again; on a virtual machine, where page faults are dear, that alone makes runs of either
// differ by half. Compare them with
//   GLIBC_TUNABLES=glibc.malloc.mmap_threshold=33554432:glibc.malloc.trim_threshold=4294967295
// so that both keep their memory between runs.

std::unique_ptr<GenericASC> collectionOf(const Sets& sets)
{
    auto collection = std::make_unique<GenericASC>();
    auto structure = std::make_unique<GenericAnatomicalStructure>("s");
    structure->pointClouds()["k"] = std::make_unique<PointCloud>(sets[0].points);
    collection->addAnatomicalStructure("s", std::move(structure));
    return collection;
}

void pointCloudICP(benchmark::State& state)
{
    const auto [fixedSets, movingSets] = clouds(int(state.range(0)));
    const std::unique_ptr<GenericASC> fixed = collectionOf(fixedSets);
    PointCloudICP method;
    method.maxIterations.setValue(methodIterations);
    method.correspondenceDirection.setValue(CorrespondenceDirection::ProjectOntoFixed);
    ScopedLogCapture quiet;
    for (auto _ : state)
    {
        state.PauseTiming();
        std::unique_ptr<GenericASC> moving = collectionOf(movingSets);
        state.ResumeTiming();
        method.computeRegistration(*fixed, *moving);
        state.PauseTiming();
        moving.reset();
        state.ResumeTiming();
    }
    state.SetItemsProcessed(state.iterations() * state.range(0));
}

void engineAlone(benchmark::State& state)
{
    const auto [fixedSets, movingSets] = clouds(int(state.range(0)));
    ScopedLogCapture quiet;
    for (auto _ : state)
    {
        state.PauseTiming();
        Sets moving = movingSets;
        state.ResumeTiming();
        configureAndRunICP(DeformationModel::Rigid, false, fixedSets, moving, 1, methodIterations,
                           CorrespondenceDirection::ProjectOntoFixed, {1.0}, 1.0);
        benchmark::DoNotOptimize(moving[0].points.data());
    }
    state.SetItemsProcessed(state.iterations() * state.range(0));
}

void methodArguments(benchmark::internal::Benchmark* b)
{
    const bool smoke = Bench::smokeRun();
    for (int n : {10000, 50000, 200000})
        if (!smoke || n == 10000)
            b->Arg(n);
    b->ArgName("points")->Unit(benchmark::kMillisecond);
}
}    // namespace

BENCHMARK(pointCloudICP)->Apply(methodArguments);
BENCHMARK(engineAlone)->Apply(methodArguments);

BENCHMARK_CAPTURE(iteration, rigid, CorrespondenceDirection::ProjectOntoFixed, false)->Apply(arguments);
BENCHMARK_CAPTURE(iteration, rigidRobust, CorrespondenceDirection::ProjectOntoFixed, true)->Apply(arguments);
BENCHMARK_CAPTURE(iteration, rigidSymmetric, CorrespondenceDirection::Symmetric, false)->Apply(arguments);
