// The projected display of a collection: restyling every projected object (what the
// projection controller does on every selection, collection or display-option change; target
// 16 ms, one frame at 60 Hz, for 25 structures of 6 projected objects on one thread), and
// rendering X-ray path lengths of five meshes of 20,480 triangles at 512 × 512 pixels with
// OpenGL (llvmpipe) against the exact CPU renderer.
#include "bench/SmokeRun.h"
#include "model/GenericASC.h"
#include "model/GenericAnatomicalStructure.h"
#include "platform/data/Graph.h"
#include "platform/data/PointCloud.h"
#include "platform/data/Spline.h"
#include "platform/display/GlSliceView.h"
#include "platform/display/ProjectedTriangles.h"
#include "platform/display/ProjectionRasterCpu.h"
#include "platform/display/ProjectionRasterGl.h"
#include "projection/ProjectedAnatomicalStructure.h"
#include "tests/support/XRayScene.h"

#include <benchmark/benchmark.h>

#include <cstdlib>
#include <fmt/format.h>

namespace
{
using namespace Revududu;

// Builds a collection in which each structure carries a mesh, a spline, a point cloud, a graph and
// a keypoint, projects all of it into one view, and then times only the update calls. Setup stays
// outside the loop, so an iteration is one restyling of objects that already exist.
void BM_RestyleProjectedCollection(benchmark::State& state)
{
    auto xray = Testing::xrayFrame(true);
    GenericASC collection;
    for (int i = 0; i < 25; ++i)
    {
        const std::string identifier = fmt::format("Revududu.Spine.Vertebra{}", i);
        auto s = std::make_unique<GenericAnatomicalStructure>(identifier);
        // Structures are stacked along z at a pitch of 30, so the last one (i = 24) is centred at
        // z = 720.
        const Eigen::Vector3d centre(0, 0, 30.0 * i);
        s->meshes().set("body", Testing::icosphere(centre, 10.0, Eigen::Vector3d::UnitZ(), 2));
        s->splines().set("canal", std::make_unique<Spline>(std::vector<Eigen::Vector3d>{centre, centre + Eigen::Vector3d(0, 5, 5)}));
        s->pointClouds().set("surface", std::make_unique<PointCloud>(std::vector<Eigen::Vector3d>{centre}));
        auto graph = std::make_unique<Graph>();
        Graph::NodeInfo from;
        from.position = centre;
        Graph::NodeInfo to;
        to.position = centre + Eigen::Vector3d(0, 9, 0);
        // C++ leaves open which addNode call runs first; the edge joins the same two positions
        // either way.
        graph->addEdge(graph->addNode(from), graph->addNode(to));
        s->graphs().set("vessels", std::move(graph));
        s->keypoints()["centre"] = centre;
        collection.addAnatomicalStructure(identifier, std::move(s));
    }
    // Declared after the frame and the collection but before the projections, so the projections,
    // which are handed all three, are destroyed first.
    GlSliceView view;
    std::vector<std::unique_ptr<ProjectedAnatomicalStructure>> projected;
    for (AnatomicalStructure* structure : collection.anatomicalStructures())
        projected.push_back(std::make_unique<ProjectedAnatomicalStructure>(*structure, collection, &view, *xray));
    // The collection is also projected as a structure in its own right, which makes 26 entries to
    // update per iteration.
    projected.push_back(std::make_unique<ProjectedAnatomicalStructure>(collection, collection, &view, *xray));

    for (auto _ : state)
        for (const auto& p : projected)
            p->update(p->pseudoClasses(), collection);
    state.counters["objects"] = double(view.objects().size());
}
BENCHMARK(BM_RestyleProjectedCollection)->Unit(benchmark::kMillisecond);

/// Five spheres of 20,480 triangles side by side in front of a perspective frame.
std::vector<ProjectedTriangles> fiveSpheres(const FrameProjection& frame)
{
    std::vector<ProjectedTriangles> meshes;
    for (int i = 0; i < 5; ++i)
    {
        // Centres run from 15% to 85% of the width: for 512 pixels, u = 76.8, 166.4, 256, 345.6
        // and 435.2.
        const double u = frame.width * (0.15 + 0.175 * i);
        meshes.push_back(ProjectedTriangles::fromMesh(
            *Testing::icosphere(Testing::alongRay(frame, u, 0.5 * frame.height, 600.0), 12.0,
                                Eigen::Vector3d::UnitZ(), 5),
            Eigen::Matrix4d::Identity()));
    }
    return meshes;
}

template <bool Gl>
void BM_RenderXRayPathLengths(benchmark::State& state)
{
    // The brief run shrinks only the image; the meshes keep their full triangle count.
    const int size = Bench::smokeRun() ? 64 : 512;
    const FrameProjection frame = FrameProjection::of(*Testing::xrayFrame(true, size)).value();
    const std::vector<ProjectedTriangles> meshes = fiveSpheres(frame);
    // This untimed trial render detects a missing OpenGL before the loop starts. With Gl false the
    // condition short-circuits, so the CPU variant never makes the call.
    if (Gl && !ProjectionRasterGl::pathLengths(meshes.front(), frame))
    {
        state.SkipWithError("no OpenGL");
        return;
    }
    for (auto _ : state)
        for (const ProjectedTriangles& mesh : meshes)
        {
            // The renderer is chosen at compile time, so no branch is timed. One iteration covers
            // all five meshes, not one.
            if constexpr (Gl)
                benchmark::DoNotOptimize(ProjectionRasterGl::pathLengths(mesh, frame));
            else
                benchmark::DoNotOptimize(ProjectionRasterCpu::pathLengths(mesh, frame));
        }
    state.counters["pixels"] = double(size * size);
}
// Both variants share scene and unit, so their times can be divided directly.
BENCHMARK(BM_RenderXRayPathLengths<true>)->Name("BM_RenderXRayPathLengths/llvmpipe")->Unit(benchmark::kMillisecond);
BENCHMARK(BM_RenderXRayPathLengths<false>)->Name("BM_RenderXRayPathLengths/cpu")->Unit(benchmark::kMillisecond);
}    // namespace
