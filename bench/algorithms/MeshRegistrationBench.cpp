// Volume-based registration of two asymmetric closed surfaces of 20 002 vertices each (two
// different tessellations of one shape; the moving one bent by up to 6 mm, turned by 15° and
// shifted), with the grid spacing the deformable mesh registration hands over: one hundredth of
// the larger extent, and a cutoff of ten voxels. The counter gives the remaining root mean
// square distance of the moving vertices to the fixed surface (mm). The brief run uses meshes of
// about 2 000 vertices and a grid of a fortieth of the extent.
#include "bench/SmokeRun.h"
#include "platform/algorithms/MeshSurfaceSearch.h"
#include "platform/algorithms/VolumeBasedMeshRegistrationAlgorithm.h"

#include "tests/platform/algorithms/TestMeshes.h"

#include <Eigen/Geometry>
#include <benchmark/benchmark.h>

#include <cmath>
#include <numbers>

using namespace Revududu;

namespace
{
Mesh bentAndTurned(const Mesh& mesh)
{
    const Eigen::Affine3d turn = Eigen::Translation3d(4, -3, 5) *
                                 Eigen::AngleAxisd(15.0 * std::numbers::pi / 180.0, Eigen::Vector3d(1, 1, 0).normalized());
    Mesh result(mesh);
    for (int i = 0; i < mesh.numberOfVertices(); ++i)
    {
        const Eigen::Vector3d p = mesh.vertex(i);
        result.setVertex(i, turn * Eigen::Vector3d(p.x(), p.y(), p.z() + 0.007 * p.x() * p.x()));
    }
    return result;
}

void meshRegistration(benchmark::State& state)
{
    const bool smoke = Bench::smokeRun();
    const Mesh fixed = smoke ? *Testing::asymmetricBlob(40, 50) : *Testing::asymmetricBlob(125, 160);
    const Mesh start = bentAndTurned(smoke ? *Testing::asymmetricBlob(50, 40) : *Testing::asymmetricBlob(160, 125));
    const double spacing =
        std::max(fixed.boundsLocal().extent().maxCoeff(), start.boundsLocal().extent().maxCoeff()) / (smoke ? 40.0 : 100.0);

    Mesh moving(start);
    for (auto _ : state)
    {
        state.PauseTiming();
        moving.beginUpdate();
        for (int i = 0; i < start.numberOfVertices(); ++i)
            moving.setVertex(i, start.vertex(i));
        moving.endUpdate();
        state.ResumeTiming();
        VolumeBasedMeshRegistrationAlgorithm registration;
        registration.memoryLimitMB.setValue(300);
        registration.gridSpacing.setValue(spacing);
        registration.distanceCutoff.setValue(10.0 * spacing);
        registration.setFixed(fixed);
        registration.setMoving(moving);
        registration.initialize();
        registration.compute();
    }
    const MeshSurfaceSearch surface(TriangleSurface::fromMesh(fixed));
    double sum = 0.0;
    for (int i = 0; i < moving.numberOfVertices(); ++i)
        sum += std::pow(surface.closest(moving.vertex(i)).distance, 2);
    state.counters["rms_mm"] = std::sqrt(sum / moving.numberOfVertices());
    state.counters["spacing_mm"] = spacing;
    state.counters["vertices"] = moving.numberOfVertices();
}
}    // namespace

BENCHMARK(meshRegistration)->Unit(benchmark::kMillisecond);
