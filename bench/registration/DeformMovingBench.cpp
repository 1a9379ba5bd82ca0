// The moving-image warping of a MoveMoving registration on the CPU, all threads: three
// structures (spheres of 642 vertices, 25 mm radius, 120 mm apart) whose result carries a mesh
// shear and a dense image deformation each, and a moving image of 128³ voxels of 4 mm, so that
// the displacement field has about 128³ voxels too (32³ in the brief run, the scene shrunk alike).
//
// "background_ms" is deformMoving with blending off (the applier's background field alone),
// "blending_ms" what blending adds to it (weights, weight sum, the three structure terms and the
// background share). The target: the blending takes no longer than the background field.
#include "bench/imagemath/BenchTiming.h"
#include "model/GenericASC.h"
#include "model/GenericAnatomicalStructure.h"
#include "platform/core/Log.h"
#include "platform/image/GlDenseDeformation.h"
#include "platform/image/SharedImageSet.h"
#include "platform/image/TypedImage.h"
#include "registration/ASCRegistration.h"
#include "tests/platform/algorithms/TestMeshes.h"
#include "tests/registration/FakeRegistrationMethods.h"

#include <benchmark/benchmark.h>

#include <array>
#include <memory>
#include <string>

using namespace Revududu;

namespace
{
// The scene's size: 1 in the full run, a quarter in the brief one (image 32³ voxels of 4 mm).
const double scale = Bench::smokeRun() ? 0.25 : 1.0;
const std::array<Eigen::Vector3d, 3> centres = {scale * Eigen::Vector3d(-120, 0, 0), Eigen::Vector3d(0, 0, 0),
                                                 scale * Eigen::Vector3d(120, 10, -20)};

std::unique_ptr<Mesh> sphereAt(const Eigen::Vector3d& centre)
{
    std::unique_ptr<Mesh> mesh = Testing::icosphere(25.0 * scale, 3);
    for (int i = 0; i < mesh->numberOfVertices(); ++i)
        mesh->setVertex(i, mesh->vertex(i) + centre);
    return mesh;
}

std::unique_ptr<GenericASC> spheres()
{
    auto collection = std::make_unique<GenericASC>();
    for (std::size_t k = 0; k < centres.size(); ++k)
    {
        auto structure = std::make_unique<GenericAnatomicalStructure>("s" + std::to_string(k));
        structure->meshes().set("surface", sphereAt(centres[k]));
        collection->addAnatomicalStructure(std::move(structure));
    }
    return collection;
}

// A constant field of 24³ voxels of 4 mm about the centre.
std::shared_ptr<GlDenseDeformation> constantField(const Eigen::Vector3d& centre, const Eigen::Vector3d& u)
{
    ImageDescriptor layout(PixelType::Float, Eigen::Vector3i::Constant(24), 3);
    layout.setSpacing(Eigen::Vector3d::Constant(4.0), true);
    Eigen::Matrix4d toWorld = Eigen::Matrix4d::Identity();
    toWorld.block<3, 1>(0, 3) = centre;
    auto field = std::make_shared<GlDenseDeformation>(ImageDescriptorWorld(layout, toWorld));
    float* v = static_cast<TypedImage<float>*>(field->displacementField().mem())->pointer();
    for (std::size_t i = 0; i < 24 * 24 * 24; ++i)
        for (int c = 0; c < 3; ++c)
            v[3 * i + std::size_t(c)] = float(u[c]);
    field->displacementField().setDirtyMem();
    return field;
}

ASCDeformation result(const AnatomicalStructureCollection& moving)
{
    ScaledIso3 lift;
    lift.translation = Eigen::Vector3d(0, 0, 4);
    ASCDeformation deformation(lift);
    for (std::size_t k = 0; k < centres.size(); ++k)
    {
        const std::string identifier = "s" + std::to_string(k);
        const Mesh& mesh = *moving.anatomicalStructureByIdentifier(identifier)->meshes()["surface"].value();
        std::vector<Eigen::Vector3d> shear;
        for (int i = 0; i < mesh.numberOfVertices(); ++i)
            shear.emplace_back(0.1 * (mesh.vertex(i).y() - centres[k].y()), 0.0, 0.0);
        AnatomicalStructureDeformation structure{ScaledIso3()};
        structure.meshDeformations.emplace("surface", AnatomicalStructurePointwiseDeformation(ScaledIso3(), shear));
        const Eigen::Vector3d shift(1.0 + double(k), -2.0, 0.5);
        structure.denseDeformation.emplace(ScaledIso3(), constantField(centres[k], shift),
                                           constantField(centres[k], -shift));
        deformation.structureDeformations.emplace(identifier, std::move(structure));
    }
    return deformation;
}

void BM_DeformMoving(benchmark::State& state)
{
    // The applier announces its CPU fallback at every call: keep the log out of the figures.
    const int level = Log::g_globalLevel;
    Log::g_globalLevel = Log::Error;
    const int voxels = int(128 * scale);
    const double spacing = 4.0;
    std::unique_ptr<GenericASC> fixed = spheres();
    std::unique_ptr<GenericASC> moving = spheres();
    auto images = std::make_unique<SharedImageSet>();
    ImageDescriptor layout(PixelType::Float, Eigen::Vector3i::Constant(voxels), 1);
    layout.setSpacing(Eigen::Vector3d::Constant(spacing), true);
    images->add(std::make_shared<SharedImage>(ImageDescriptorWorld(layout, Eigen::Matrix4d::Identity())));

    ASCRegistration registration(*fixed, *moving, nullptr, images.get());
    registration.registrationMode.setValue(ASCRegistration::MoveMoving);
    ASCRegistration::MethodList methods;
    methods.push_back(std::make_unique<Testing::ReturnsDeformation>(result(*moving)));
    registration.replaceRegistrationSequence(std::move(methods), false);
    registration.compute();
    if (registration.status() != Algorithm::Success)
    {
        state.SkipWithError("the registration run failed");
        return;
    }
    auto& blending = registration.imageDeformationBlending.value().performBlending;
    double background = 0.0;
    double blended = 0.0;
    for (auto _ : state)
    {
        blending.setValue(false);
        background += Bench::seconds([&] { benchmark::DoNotOptimize(registration.deformMoving()); });
        blending.setValue(true);
        const double whole = Bench::seconds([&] { benchmark::DoNotOptimize(registration.deformMoving()); });
        blended += whole;
        state.SetIterationTime(whole);
    }
    const auto field = std::dynamic_pointer_cast<GlDenseDeformation>(images->deformation(-1));
    const double n = double(state.iterations());
    state.counters["field_voxels"] = double(field->displacementField().descriptor().numberOfElements() / 3);
    state.counters["background_ms"] = 1e3 * background / n;
    state.counters["blending_ms"] = 1e3 * (blended - background) / n;
    state.counters["blending_vs_background"] = (blended - background) / background;
    Log::g_globalLevel = level;
}
BENCHMARK(BM_DeformMoving)->UseManualTime()->Unit(benchmark::kMillisecond);
}    // namespace
