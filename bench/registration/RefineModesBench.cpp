// The image-based refinement of one structure per similarity measure with its default settings,
// its crops 64³ voxels of 1 mm (16³ of 4 mm in the brief run): the textured phantom, a sphere of
// 22 mm radius around its middle, and the moving image and sphere moved by (2.5, −1.5, 1) mm.
// The crops and descriptors are made once, outside the timing (a later run with the same
// settings reuses them); each iteration is one computeRegistration. "recovered" is the mean
// share of the motion the result takes the vertices back, "worstError" (mm) the largest
// distance of a vertex from where it belongs.
#include "bench/SmokeRun.h"
#include "model/ApplyStructureDeformation.h"
#include "model/GenericAnatomicalStructure.h"
#include "platform/core/Log.h"
#include "platform/core/Resource.h"
#include "platform/data/Mesh.h"
#include "platform/image/SharedImageSet.h"
#include "plugin/Repository_RevududuRivizedPluginShadersRepository.h"
#include "registration/refine/ASImageBasedRefine.h"
#include "tests/platform/algorithms/TestMeshes.h"
#include "tools/phantoms/Phantoms.h"

#include <benchmark/benchmark.h>

#include <Eigen/Geometry>

using namespace Revududu;

namespace
{
const double spacing = Bench::smokeRun() ? 4.0 : 1.0;

std::unique_ptr<Mesh> sphere(const Eigen::Affine3d& motion)
{
    std::unique_ptr<Mesh> mesh = Testing::icosphere(22.0, 3);
    for (int i = 0; i < mesh->numberOfVertices(); ++i)
        mesh->setVertex(i, motion * mesh->vertex(i));
    return mesh;
}

void BM_RefineOneStructure(benchmark::State& state)
{
    Log::g_globalLevel = Log::Error;
    // The dense modes apply the starting deformation with the plug-in's shaders; the repository
    // withdraws itself when it goes.
    RivizedPlugin::Repository_RevududuRivizedPluginShadersRepository shaders;
    Resource::addRepository(&shaders);
    const Eigen::Affine3d motion(Eigen::Translation3d(2.5, -1.5, 1.0));
    SharedImageSet fixedImages;
    fixedImages.add(Phantoms::texturedImage({64, 64, 64}, 1.0, Eigen::Affine3d::Identity()));
    const std::unique_ptr<SharedImageSet> movingImages = fixedImages.clone(SharedImageSet::CloneIndependent);
    movingImages->get(0)->setMatrixToWorld(motion.matrix() * movingImages->get(0)->matrixToWorld());
    GenericAnatomicalStructure fixed, moving;
    fixed.meshes().set("body", sphere(Eigen::Affine3d::Identity()));
    moving.meshes().set("body", sphere(motion));

    ASImageBasedRefine refine(fixedImages, *movingImages);
    refine.similarityMeasure.setValue(ASImageBasedRefine::AlignmentMethod(state.range(0)));
    refine.cropResolution.setValue(spacing);
    // 44 mm of sphere and 10 mm on each side: 64 voxels of 1 mm.
    refine.cropMargin.setValue(10.0);
    refine.computeCropsAndDISA(fixed, moving, nullptr);
    std::optional<AnatomicalStructureDeformation> result;
    for (auto _ : state)
        benchmark::DoNotOptimize(result = refine.computeRegistration(fixed, moving, false, nullptr));
    GenericAnatomicalStructure refined;
    if (result &&
        applyDeformation(moving, *result, refined, {.createMissingObjects = true, .skipTemporaryImages = true}))
    {
        const Mesh& before = *moving.meshes()["body"].value();
        const Mesh& after = *refined.meshes()["body"].value();
        const Eigen::Vector3d back = -motion.translation();
        const Eigen::Affine3d from(before.matrixToWorld()), to(after.matrixToWorld());
        double recovered = 0.0, worst = 0.0;
        for (int i = 0; i < before.numberOfVertices(); ++i)
        {
            const Eigen::Vector3d moved = to * after.vertex(i) - from * before.vertex(i);
            recovered += moved.dot(back) / back.squaredNorm();
            worst = std::max(worst, (moved - back).norm());
        }
        state.counters["recovered"] = recovered / before.numberOfVertices();
        state.counters["worstError"] = worst;
    }
    static const char* const names[] = {"DISA", "LNCC", "NONE", "LC2", "NCC", "DISA_DEMONS", "DEMONS"};
    state.SetLabel(names[state.range(0)]);
}
BENCHMARK(BM_RefineOneStructure)->DenseRange(0, 6)->Unit(benchmark::kMillisecond)->UseRealTime()->Iterations(1);
}    // namespace
