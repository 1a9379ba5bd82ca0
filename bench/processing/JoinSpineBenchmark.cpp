// Joining the 25 vertebrae of a collection, each holding one mesh of 10⁴ vertices (100 in the
// brief run) at its own pose, into one spine structure, against concatenating the same meshes
// by hand in world coordinates (vertices moved to world, faces re-indexed) into one mesh.
// "vs_hand" is the join's time over the hand loop's.
//
// In place, the join takes the vertebrae out of the collection, combines their meshes and
// destroys them; each run works on a fresh copy of the collection, made outside the timing.
// In the copy mode the join first copies the whole collection, and that copy is timed too.
#include "bench/imagemath/BenchTiming.h"
#include "model/GenericASC.h"
#include "model/GenericAnatomicalStructure.h"
#include "platform/data/Mesh.h"
#include "processing/MergeASCAlgorithm.h"

#include <benchmark/benchmark.h>

#include <Eigen/Geometry>

#include <cmath>
#include <memory>
#include <string>
#include <vector>

using namespace Revududu;

namespace
{
/// A bumpy square patch of edge × edge vertices, two triangles per cell, in local coordinates.
std::unique_ptr<Mesh> patch(int edge, double phase)
{
    auto mesh = std::make_unique<Mesh>("Body");
    for (int j = 0; j < edge; ++j)
        for (int i = 0; i < edge; ++i)
            mesh->addVertex({0.3 * i, 0.3 * j, std::sin(0.3 * i + phase) * std::cos(0.2 * j)});
    for (int j = 0; j + 1 < edge; ++j)
        for (int i = 0; i + 1 < edge; ++i)
        {
            const auto a = std::uint32_t(j * edge + i);
            const auto e = std::uint32_t(edge);
            mesh->addFace({a, a + 1, a + e});
            mesh->addFace({a + 1, a + e + 1, a + e});
        }
    return mesh;
}

std::vector<std::string> vertebrae()
{
    std::vector<std::string> identifiers;
    for (auto [letter, count] : {std::pair{'L', 6}, std::pair{'T', 12}, std::pair{'C', 7}})
        for (int i = 1; i <= count; ++i)
            identifiers.push_back(letter + std::to_string(i));
    return identifiers;
}

const GenericASC& spine()
{
    static const std::unique_ptr<GenericASC> collection = [] {
        auto made = std::make_unique<GenericASC>();
        const int edge = Bench::smokeRun() ? 10 : 100;
        int k = 0;
        for (const std::string& identifier : vertebrae())
        {
            std::unique_ptr<Mesh> mesh = patch(edge, 0.1 * k);
            Eigen::Affine3d pose(Eigen::AngleAxisd(0.05 * k, Eigen::Vector3d::UnitX()));
            pose.translation() = Eigen::Vector3d(0, 0, 30.0 * k++);
            mesh->setMatrixToWorld(pose.matrix());
            auto vertebra = std::make_unique<GenericAnatomicalStructure>(identifier);
            vertebra->meshes().set("Body", std::move(mesh));
            made->addAnatomicalStructure(std::move(vertebra));
        }
        return made;
    }();
    return *collection;
}

std::unique_ptr<GenericASC> copyOf(const GenericASC& collection)
{
    return std::unique_ptr<GenericASC>(static_cast<GenericASC*>(collection.cloneImpl().release()));
}

/// The vertebrae's meshes in the join's order (the order of the spine's identifiers).
std::vector<const Mesh*> meshesInJoinOrder(const GenericASC& collection)
{
    std::vector<const Mesh*> meshes;
    for (const std::string& identifier : vertebrae())
        for (const AnatomicalStructure* structure : collection.anatomicalStructures())
            if (structure->identifier() == identifier)
                meshes.push_back(structure->meshes()["Body"].value().get());
    return meshes;
}

std::unique_ptr<Mesh> concatenateByHand(const std::vector<const Mesh*>& meshes)
{
    auto joined = std::make_unique<Mesh>("Body");
    joined->beginUpdate();
    for (const Mesh* mesh : meshes)
    {
        const Eigen::Matrix4d toWorld = mesh->matrixToWorld();
        const auto offset = std::uint32_t(joined->numberOfVertices());
        for (int i = 0; i < mesh->numberOfVertices(); ++i)
            joined->addVertex((toWorld * mesh->vertex(i).homogeneous()).head<3>());
        for (int f = 0; f < mesh->numberOfFaces(); ++f)
        {
            const Mesh::Face& face = mesh->faceVertices(f);
            joined->addFace({face[0] + offset, face[1] + offset, face[2] + offset});
        }
    }
    joined->endUpdate();
    return joined;
}

void BM_JoinSpineInPlace(benchmark::State& state)
{
    const std::vector<const Mesh*> meshes = meshesInJoinOrder(spine());
    double joinTotal = 0.0, handTotal = 0.0;
    for (auto _ : state)
    {
        std::unique_ptr<GenericASC> collection = copyOf(spine());
        MergeASCAlgorithm join({collection.get()});
        join.inPlace.setValue(true);
        join.mergeSpine.setValue(true);
        const double joinSeconds = Bench::seconds([&] { join.compute(); }, true);
        handTotal += Bench::seconds([&] { benchmark::DoNotOptimize(concatenateByHand(meshes)); }, true);
        joinTotal += joinSeconds;
        state.SetIterationTime(joinSeconds);
    }
    state.counters["vs_hand"] = joinTotal / handTotal;
}

void BM_JoinSpineIntoCopy(benchmark::State& state)
{
    const std::vector<const Mesh*> meshes = meshesInJoinOrder(spine());
    GenericASC& collection = const_cast<GenericASC&>(spine());
    MergeASCAlgorithm join({&collection});
    join.mergeSpine.setValue(true);
    Bench::measure(
        state, "vs_hand",
        [&] {
            join.compute();
            benchmark::DoNotOptimize(join.takeOutput());
        },
        [&] { benchmark::DoNotOptimize(concatenateByHand(meshes)); }, 0);
}
}    // namespace

BENCHMARK(BM_JoinSpineInPlace)->UseManualTime()->Unit(benchmark::kMillisecond);
BENCHMARK(BM_JoinSpineIntoCopy)->Arg(1)->UseManualTime()->Unit(benchmark::kMillisecond);
