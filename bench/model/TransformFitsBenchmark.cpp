// The similarity fit over N paired points, N = 10^3 ... 10^6, in its three forms. The list and
// pair forms view the caller's memory: their times match the matrix form's, while copying the
// lists into matrices first (the "copy" anchor) would add a pass over 48 N bytes. Eigen's
// umeyama, which solves the same problem, is the peer anchor.
#include "bench/SmokeRun.h"
#include "transforms/TransformFits.h"

#include <Eigen/Geometry>
#include <benchmark/benchmark.h>

#include <cstdlib>
#include <map>
#include <random>

using namespace Revududu;

namespace
{
// The same n point pairs in three layouts: column j of the matrices, element j of the lists and
// pair j hold equal values, so each form of the fit solves the same problem.
struct PointSets
{
    Eigen::Matrix3Xd source;
    Eigen::Matrix3Xd target;
    std::vector<Eigen::Vector3d> sourceList;
    std::vector<Eigen::Vector3d> targetList;
    std::vector<std::pair<Eigen::Vector3d, Eigen::Vector3d>> pairs;
};

// Targets are the sources under one known similarity plus a little noise. The fixed seed makes the
// points repeatable from run to run.
PointSets makePointSets(Eigen::Index n)
{
    std::mt19937 random(7);
    std::uniform_real_distribution<double> coordinate(-100.0, 100.0);
    std::normal_distribution<double> noise(0.0, 0.1);
    const Eigen::Matrix3d rotation = Eigen::AngleAxisd(0.7, Eigen::Vector3d(1, 2, 3).normalized()).toRotationMatrix();
    PointSets sets{Eigen::Matrix3Xd(3, n), Eigen::Matrix3Xd(3, n), {}, {}, {}};
    for (Eigen::Index j = 0; j < n; ++j)
    {
        sets.source.col(j) = Eigen::Vector3d(coordinate(random), coordinate(random), coordinate(random));
        // Scale 1.3, rotation by 0.7 radians, then the shift: a source at the origin would land at
        // (5, -2, 8), give or take noise of deviation 0.1 per coordinate.
        sets.target.col(j) = 1.3 * rotation * sets.source.col(j) + Eigen::Vector3d(5, -2, 8) +
                             Eigen::Vector3d(noise(random), noise(random), noise(random));
        sets.sourceList.push_back(sets.source.col(j));
        sets.targetList.push_back(sets.target.col(j));
        sets.pairs.emplace_back(sets.source.col(j), sets.target.col(j));
    }
    return sets;
}

// Keeps each size's points once made, since the library may call a benchmark function several
// times while it settles the iteration count. A std::map does not move its elements on insertion,
// so references handed out earlier stay valid when another size is added.
const PointSets& pointSets(Eigen::Index n)
{
    static std::map<Eigen::Index, PointSets> cache;
    auto it = cache.find(n);
    if (it == cache.end())
        it = cache.emplace(n, makePointSets(n)).first;
    return it->second;
}

void pointSetSizes(benchmark::internal::Benchmark* benchmark)
{
    // The brief run that keeps benchmarks building stops short of the largest sets.
    const long largest = Bench::smokeRun() ? 10'000 : 1'000'000;
    // Gives 1 000, 10 000, 100 000 and 1 000 000 points, or just the first two in the brief run.
    for (long n = 1000; n <= largest; n *= 10)
        benchmark->Arg(n);
    benchmark->Unit(benchmark::kMicrosecond);
}

void reportPoints(benchmark::State& state)
{
    // Counts point pairs over all iterations, so the rate can be compared across sizes.
    state.SetItemsProcessed(state.iterations() * state.range(0));
}

void fitMatrixForm(benchmark::State& state)
{
    // Fetched ahead of the loop, which keeps generating the points out of the measured time.
    const PointSets& sets = pointSets(state.range(0));
    for (auto _ : state)
        benchmark::DoNotOptimize(RivizedPluginUtils::fitScaledIso3(sets.source, sets.target, true, true));
    reportPoints(state);
}

void fitListForm(benchmark::State& state)
{
    const PointSets& sets = pointSets(state.range(0));
    for (auto _ : state)
        benchmark::DoNotOptimize(RivizedPluginUtils::fitScaledIso3(sets.sourceList, sets.targetList, true, true));
    reportPoints(state);
}

void fitPairForm(benchmark::State& state)
{
    const PointSets& sets = pointSets(state.range(0));
    for (auto _ : state)
        benchmark::DoNotOptimize(RivizedPluginUtils::fitScaledIso3(sets.pairs, true, true));
    reportPoints(state);
}

// Times the copy alone, without a fit. Each point takes 24 bytes in each of two matrices, so a
// pass at n = 1 000 000 fills 48 MB, and allocating the matrices is part of it.
void anchorCopyListsIntoMatrices(benchmark::State& state)
{
    const PointSets& sets = pointSets(state.range(0));
    for (auto _ : state)
    {
        Eigen::Matrix3Xd source = RivizedPluginUtils::pointMatrix(sets.sourceList);
        Eigen::Matrix3Xd target = RivizedPluginUtils::pointMatrix(sets.targetList);
        benchmark::DoNotOptimize(source.data());
        benchmark::DoNotOptimize(target.data());
    }
    reportPoints(state);
}

void anchorEigenUmeyama(benchmark::State& state)
{
    const PointSets& sets = pointSets(state.range(0));
    // The last argument asks umeyama to estimate the scale too, which the data needs because its
    // targets are scaled by 1.3.
    for (auto _ : state)
        benchmark::DoNotOptimize(Eigen::umeyama(sets.source, sets.target, true));
    reportPoints(state);
}
}    // namespace

// All five run over the same sizes, so rows with equal N can be set side by side.
BENCHMARK(fitMatrixForm)->Apply(pointSetSizes);
BENCHMARK(fitListForm)->Apply(pointSetSizes);
BENCHMARK(fitPairForm)->Apply(pointSetSizes);
BENCHMARK(anchorCopyListsIntoMatrices)->Apply(pointSetSizes);
BENCHMARK(anchorEigenUmeyama)->Apply(pointSetSizes);
