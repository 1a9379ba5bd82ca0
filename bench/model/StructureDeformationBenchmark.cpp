// Creating the deformation between two structures of 10 meshes of 10⁴ vertices each (100 in
// the brief run) and applying it to the source, against a hand-written Eigen loop doing the
// same work on the same meshes: per mesh the similarity fit and the per-vertex residuals, the
// average similarity, then per vertex the world position, its displacement and its local
// position in the moved pose, and the face and angle-weighted vertex normals. "vs_hand" is the
// engine's time over the hand loop's.
#include "bench/imagemath/BenchTiming.h"
#include "bench/model/HandMeshNormals.h"
#include "bench/model/WavySheet.h"
#include "model/AnatomicalStructureDeformation.h"
#include "model/ApplyPointwiseDeformation.h"
#include "model/ApplyStructureDeformation.h"
#include "model/GenericAnatomicalStructure.h"
#include "transforms/TransformFits.h"
#include "platform/data/Mesh.h"

#include <benchmark/benchmark.h>

#include <Eigen/Geometry>
#include <Eigen/LU>

#include <random>

using namespace Revududu;

namespace
{
// Scene building, the hand loop and the vertex count of the benchmark all rely on this number, and
// the keys run from "mesh0" to "mesh9".
constexpr int kMeshes = 10;

// The engine writes its result into `moved` and the hand loop into `handMeshes`, while both read
// their input from `source` and `target`. Entry m of `handMeshes` belongs to the key "mesh" + m,
// so the order of insertion matters.
struct Scene
{
    GenericAnatomicalStructure source{"source"};
    GenericAnatomicalStructure target{"target"};
    GenericAnatomicalStructure moved{"moved"};
    std::vector<Mesh> handMeshes;
};

// Built on the first call and shared from then on by reference, so what a timed pass writes into
// it is still there in the next one.
Scene& scene()
{
    static Scene s = [] {
        const int edge = Bench::smokeRun() ? 10 : 100;
        // The fixed seed gives the same noise in each run, which keeps timings comparable.
        std::mt19937 random(3);
        std::normal_distribution<double> noise(0.0, 0.05);
        Scene made;
        for (int m = 0; m < kMeshes; ++m)
        {
            const std::string key = "mesh" + std::to_string(m);
            const Bench::SheetShape shape{.spacing = 1.0, .amplitude = 3.0, .phase = 0.3 * m, .height = 0.0};
            std::unique_ptr<Mesh> source = Bench::wavySheet(edge, edge, shape);
            Eigen::Matrix4d pose = Eigen::Matrix4d::Identity();
            pose.topRightCorner<3, 1>() = Eigen::Vector3d(10.0 * m, 0, 5);
            source->setMatrixToWorld(pose);
            // Copied after the pose is set, so source and target share one pose and differ only in
            // their vertices.
            auto target = std::make_unique<Mesh>(*source);
            // The angle grows with m, from 0.1 to 0.28 radians, so the ten fits differ and their
            // average equals no single mesh's motion by construction.
            const ScaledIso3 motion(Eigen::Vector3d(50, 50, 0),
                                    Eigen::AngleAxisd(0.1 + 0.02 * m, Eigen::Vector3d(1, 2, 3).normalized()).toRotationMatrix(),
                                    Eigen::Vector3d(3, -2, 1), 1.05);
            for (int i = 0; i < target->numberOfVertices(); ++i)
            {
                const Eigen::Vector3d world = (pose * target->vertex(i).homogeneous()).head<3>();
                const Eigen::Vector3d moved = motion * world + Eigen::Vector3d(noise(random), noise(random), noise(random));
                // Motion and noise apply in world space, so the result goes back through the
                // inverse pose before it is stored as a local vertex.
                target->setVertex(i, (pose.inverse() * moved.homogeneous()).head<3>());
            }
            // Both copies have to be taken before the next line moves `source` away and leaves the
            // pointer null.
            made.handMeshes.push_back(*source);
            made.moved.meshes().set(key, std::make_unique<Mesh>(*source));
            made.source.meshes().set(key, std::move(source));
            made.target.meshes().set(key, std::move(target));
        }
        return made;
    }();
    return s;
}

Eigen::Matrix3Xd worldColumns(const Mesh& mesh)
{
    const Eigen::Matrix<double, 3, 4> toWorld = mesh.matrixToWorld().topRows<3>();
    Eigen::Matrix3Xd columns(3, mesh.numberOfVertices());
    for (int i = 0; i < mesh.numberOfVertices(); ++i)
        columns.col(i) = toWorld * mesh.vertex(i).homogeneous();
    return columns;
}

// The same fits, average and point maps, written out over plain Eigen matrices.
void handLoop(Scene& s)
{
    // Two passes are needed, because the average similarity exists only once each mesh has its
    // fit. These lists carry the first pass's results to the second, indexed by mesh.
    std::vector<ScaledIso3> fits;
    std::vector<Eigen::Matrix3Xd> displacements;
    std::vector<Eigen::Matrix3Xd> sources;
    for (int m = 0; m < kMeshes; ++m)
    {
        const std::string key = "mesh" + std::to_string(m);
        const Eigen::Matrix3Xd source = worldColumns(*s.source.meshes()[key].value());
        const Eigen::Matrix3Xd target = worldColumns(*s.target.meshes()[key].value());
        const ScaledIso3 fit = RivizedPluginUtils::fitScaledIso3(source, target, true, true);
        const Eigen::Matrix4d backwards = fit.inverse().toMatrix();
        // The residual is the target pulled back through the fit, minus the source, so fit *
        // (source + displacement) gives the target again. For a perfect fit it would be zero.
        displacements.push_back((backwards.topLeftCorner<3, 3>() * target).colwise() + backwards.topRightCorner<3, 1>() -
                                source);
        sources.push_back(source);
        fits.push_back(fit);
    }
    const ScaledIso3 common = averageScaledIso3(fits);
    std::vector<Eigen::Vector3d> faceNormals, vertexNormals;
    for (int m = 0; m < kMeshes; ++m)
    {
        Mesh& mesh = s.handMeshes[std::size_t(m)];
        // Splits the fit into the common part and the mesh's remainder, then joins them. Up to
        // rounding the product is the mesh's own fit.
        const ScaledIso3 linear = common * (common.inverse() * fits[std::size_t(m)]);
        const Eigen::Matrix4d pose = applyDeformation(linear, mesh.matrixToWorld());
        // One matrix takes a displaced world point through the similarity and on into the local
        // frame of the new pose, so each vertex costs a single transform.
        const Eigen::Matrix4d toLocal = pose.inverse() * linear.toMatrix();
        const Eigen::Matrix3Xd local =
            (toLocal.topLeftCorner<3, 3>() * (sources[std::size_t(m)] + displacements[std::size_t(m)])).colwise() +
            toLocal.topRightCorner<3, 1>();
        mesh.beginUpdate();
        for (int i = 0; i < mesh.numberOfVertices(); ++i)
            mesh.setVertex(i, local.col(i));
        mesh.endUpdate();
        mesh.setMatrixToWorld(pose);
        // Has to follow the vertex updates, since the normals are computed from the mesh's current
        // local positions. The two vectors live outside the loop, so their memory is reused from
        // mesh to mesh.
        Bench::handMeshNormals(mesh, faceNormals, vertexNormals);
        benchmark::DoNotOptimize(vertexNormals.data());
    }
}

void BM_CreateAndApplyStructureDeformation(benchmark::State& state)
{
    // Fetched before measuring starts, so building the meshes is not part of either time.
    Scene& s = scene();
    Bench::measure(
        state, "vs_hand",
        [&] {
            std::optional<AnatomicalStructureDeformation> d = AnatomicalStructureDeformation::create(s.target, s.source, false);
            applyDeformation(s.source, *d, s.moved);
        },
        [&] { handLoop(s); }, 0, std::int64_t(kMeshes) * s.source.meshes()["mesh0"].value()->numberOfVertices());
}
}    // namespace

// The argument 1 is not read by the benchmark. With manual time, the library reports the durations
// handed to it rather than timing the loop itself.
BENCHMARK(BM_CreateAndApplyStructureDeformation)->Arg(1)->UseManualTime()->Unit(benchmark::kMillisecond);
