// Applying a collection deformation in place to 100 structures with one mesh of 5·10³ vertices
// each (10 structures of 100 vertices in the brief run), against a hand-written Eigen loop doing
// the same work on copies of the same meshes: per mesh the world positions carried by the
// linear part, the moved pose, the local positions in it, and the face and angle-weighted
// vertex normals. "vs_hand" is the application's time over the hand loop's; the difference is
// the bookkeeping of signals and stores.
#include "bench/imagemath/BenchTiming.h"
#include "bench/model/HandMeshNormals.h"
#include "bench/model/WavySheet.h"
#include "deformation/ASCDeformation.h"
#include "deformation/ApplyCollectionDeformation.h"
#include "model/ApplyPointwiseDeformation.h"
#include "model/GenericASC.h"
#include "model/GenericAnatomicalStructure.h"
#include "platform/data/Mesh.h"

#include <benchmark/benchmark.h>

#include <Eigen/Geometry>
#include <Eigen/LU>

using namespace Revududu;

namespace
{
struct CollectionScene
{
    GenericASC collection;
    std::vector<Mesh> handMeshes;
    // A small rigid motion, so that repeated application keeps the coordinates in range.
    ASCDeformation deformation{ScaledIso3(Eigen::Vector3d(20, 10, 0),
                                          Eigen::AngleAxisd(0.01, Eigen::Vector3d(1, 2, 3).normalized()).toRotationMatrix(),
                                          Eigen::Vector3d(0.1, -0.05, 0.02), 1.0)};
};

CollectionScene& collectionScene()
{
    static CollectionScene s;
    static const bool built = [] {
        const bool brief = Bench::smokeRun();
        const int structures = brief ? 10 : 100;
        const int width = brief ? 10 : 100;
        const int height = brief ? 10 : 50;
        for (int k = 0; k < structures; ++k)
        {
            const Bench::SheetShape shape{.spacing = 0.5, .amplitude = 2.0, .phase = 0.1 * k, .height = 0.0};
            std::unique_ptr<Mesh> mesh = Bench::wavySheet(width, height, shape);
            Eigen::Matrix4d pose = Eigen::Matrix4d::Identity();
            pose.topRightCorner<3, 1>() = Eigen::Vector3d(0, 0, 3.0 * k);
            mesh->setMatrixToWorld(pose);
            s.handMeshes.push_back(*mesh);
            auto structure = std::make_unique<GenericAnatomicalStructure>("s" + std::to_string(k));
            structure->meshes().set("surface", std::move(mesh));
            s.collection.addAnatomicalStructure(std::move(structure));
        }
        return true;
    }();
    benchmark::DoNotOptimize(built);
    return s;
}

void handLoop(CollectionScene& s)
{
    const ScaledIso3& linear = s.deformation.linearPart;
    const Eigen::Matrix4d linearMatrix = linear.toMatrix();
    std::vector<Eigen::Vector3d> faceNormals, vertexNormals;
    for (Mesh& mesh : s.handMeshes)
    {
        const Eigen::Matrix4d pose = applyDeformation(linear, mesh.matrixToWorld());
        const Eigen::Matrix4d toLocal = pose.inverse() * linearMatrix * mesh.matrixToWorld();
        const Eigen::Matrix<double, 3, 4> affine = toLocal.topRows<3>();
        mesh.beginUpdate();
        for (int i = 0; i < mesh.numberOfVertices(); ++i)
            mesh.setVertex(i, affine * mesh.vertex(i).homogeneous());
        mesh.endUpdate();
        mesh.setMatrixToWorld(pose);
        Bench::handMeshNormals(mesh, faceNormals, vertexNormals);
        benchmark::DoNotOptimize(vertexNormals.data());
    }
}

void BM_ApplyCollectionDeformationInPlace(benchmark::State& state)
{
    CollectionScene& s = collectionScene();
    std::int64_t vertices = 0;
    for (const Mesh& mesh : s.handMeshes)
        vertices += mesh.numberOfVertices();
    Bench::measure(
        state, "vs_hand", [&] { applyDeformation(s.collection, s.deformation, s.collection); },
        [&] { handLoop(s); }, 0, vertices);
}
}    // namespace

BENCHMARK(BM_ApplyCollectionDeformationInPlace)->Arg(1)->UseManualTime()->Unit(benchmark::kMillisecond);
