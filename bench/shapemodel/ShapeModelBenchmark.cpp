// Building a linear shape model from its data matrix: centring, the thin decomposition and
// five components written into a structure, at 50 shapes of 10⁵ vertices (3·10⁵ × 50), on
// the threads OpenMP gives (OMP_NUM_THREADS=1 for one). Beside it the plain divide-and-
// conquer SVD of the whole matrix, which the QR route replaces. sklearn's
// PCA(svd_solver='full').fit on the same matrix: bench/shapemodel/pca_against_sklearn.py.
#include "bench/SmokeRun.h"
#include "bench/shapemodel/ShapeModelSamples.h"
#include "model/GenericAnatomicalStructure.h"
#include "shapemodel/PrincipalComponents.h"
#include "shapemodel/ShapeModelComponents.h"
#include "platform/core/Log.h"

#include <Eigen/SVD>
#include <benchmark/benchmark.h>

#include <cstdlib>

namespace
{
using namespace Revududu;

Eigen::Index vertexCount()
{
    return Bench::smokeRun() ? 2000 : 100000;
}

void BM_BuildModel(benchmark::State& state)
{
    const Eigen::MatrixXd samples = Bench::shapeSamples(vertexCount(), 50);
    Log::g_globalLevel = Log::Warning;
    for (auto _ : state)
    {
        state.PauseTiming();
        Eigen::MatrixXd scratch = samples;
        GenericAnatomicalStructure structure("L1");
        state.ResumeTiming();
        const PrincipalComponents pca = PrincipalComponents::compute(scratch, 5);
        writeShapeModelComponents(structure, "mesh", pca.components, pca.singularValues);
        benchmark::DoNotOptimize(structure.deformations().size());
    }
    state.counters["rows"] = double(samples.rows());
}

void BM_PlainBDCSVD(benchmark::State& state)
{
    const Eigen::MatrixXd samples = Bench::shapeSamples(vertexCount(), 50);
    for (auto _ : state)
    {
        Eigen::MatrixXd centred = samples.colwise() - samples.rowwise().mean();
        Eigen::BDCSVD<Eigen::MatrixXd> svd(centred, Eigen::ComputeThinU);
        benchmark::DoNotOptimize(svd.singularValues().data());
    }
}
}    // namespace

BENCHMARK(BM_BuildModel)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_PlainBDCSVD)->Unit(benchmark::kMillisecond);
