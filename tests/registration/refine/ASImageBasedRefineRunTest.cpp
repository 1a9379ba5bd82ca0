// The refinement run over a textured phantom and a closed mesh around its middle: every mode
// carries the moving structure back onto the fixed one (the sign of the result, with and without
// a starting estimate), a rotation is recovered, the host registrations get the settings the
// modes ask for, the crop weight jumps at its margin, and every failure gives no deformation.
#include "registration/refine/ASImageBasedRefine.h"

#include "tests/deformation/ApplyASCDeformationTesting.h"

#include "imageutils/DistanceImage.h"
#include "model/ApplyStructureDeformation.h"
#include "model/GenericAnatomicalStructure.h"
#include "platform/core/HostJournal.h"
#include "platform/core/ScopedLogCapture.h"
#include "platform/core/TestProgress.h"
#include "platform/data/Mesh.h"
#include "platform/image/SharedImageSet.h"
#include "platform/image/TypedImage.h"
#include "tests/platform/algorithms/TestMeshes.h"
#include "tools/phantoms/Phantoms.h"
#include "tests/support/GlExpectations.h"

#include <Eigen/Geometry>
#include <gtest/gtest.h>
#include <nlohmann/json.hpp>

#include <cmath>
#include <numbers>

using namespace Revududu;
using Mode = ASImageBasedRefine::AlignmentMethod;

namespace
{
const Eigen::Vector3d t(2.5, -1.5, 1.0);

Eigen::Affine3d byT()
{
    return Eigen::Affine3d(Eigen::Translation3d(t));
}

std::unique_ptr<Mesh> sphere(double radius, const Eigen::Affine3d& motion)
{
    std::unique_ptr<Mesh> mesh = Testing::icosphere(radius, 2);
    for (int i = 0; i < mesh->numberOfVertices(); ++i)
        mesh->setVertex(i, motion * mesh->vertex(i));
    return mesh;
}

/// Which sides of a scene hold the mesh.
struct MeshSides
{
    bool moving = true;
    bool fixed = true;
};

// The textured phantom and a closed mesh around its middle; the moving side is the same image
// with its matrix moved by `motion`, and the mesh and a keypoint moved alike.
struct Scene
{
    explicit Scene(const Eigen::Affine3d& motion, MeshSides meshes = {})
    {
        fixedImages->add(Phantoms::texturedImage({40, 40, 36}, 2.0, Eigen::Affine3d::Identity()));
        movingImages->add(fixedImages->clone(SharedImageSet::CloneIndependent)->getShared(0));
        movingImages->get(0)->setMatrixToWorld(motion.matrix() * movingImages->get(0)->matrixToWorld());
        if (meshes.fixed)
            fixed.meshes().set("body", sphere(12.0, Eigen::Affine3d::Identity()));
        if (meshes.moving)
            moving.meshes().set("body", sphere(12.0, motion));
        fixed.keypoints()["tip"] = Eigen::Vector3d(4, -3, 5);
        moving.keypoints()["tip"] = Eigen::Vector3d(motion * Eigen::Vector3d(4, -3, 5));
        // Crops of 28³ voxels of 1.5 mm.
        refine.cropResolution.setValue(1.5);
        refine.cropMargin.setValue(9.0);
    }

    std::optional<AnatomicalStructureDeformation> run(Mode mode, const AnatomicalStructureDeformation* initial = nullptr,
                                                      bool rigid = false)
    {
        refine.similarityMeasure.setValue(mode);
        return refine.computeRegistration(fixed, moving, rigid, initial);
    }

    // The largest distance between where the deformation takes each vertex and keypoint of the
    // moving structure and where `expected` takes it.
    double worstError(const AnatomicalStructureDeformation& deformation, const Eigen::Affine3d& expected) const
    {
        GenericAnatomicalStructure result;
        EXPECT_TRUE(
            applyDeformation(moving, deformation, result, {.createMissingObjects = true, .skipTemporaryImages = true}));
        double worst = (result.keypoints()["tip"].value() - expected * moving.keypoints()["tip"].value()).norm();
        if (moving.meshes().has("body"))
        {
            const Mesh& before = *moving.meshes()["body"].value();
            const Mesh& after = *result.meshes()["body"].value();
            const Eigen::Affine3d from(before.matrixToWorld()), to(after.matrixToWorld());
            for (int i = 0; i < before.numberOfVertices(); ++i)
                worst = std::max(worst, (to * after.vertex(i) - expected * (from * before.vertex(i))).norm());
        }
        return worst;
    }

    Testing::ShaderRepository shaders;
    std::unique_ptr<SharedImageSet> fixedImages = std::make_unique<SharedImageSet>();
    std::unique_ptr<SharedImageSet> movingImages = std::make_unique<SharedImageSet>();
    GenericAnatomicalStructure fixed, moving;
    ASImageBasedRefine refine{*fixedImages, *movingImages};
};

// The configurations the host registrations of one registry recorded since the journal was
// cleared.
std::vector<nlohmann::json> journal(const std::string& registry)
{
    std::vector<nlohmann::json> runs;
    for (const HostJournal::Entry& entry : HostJournal::entries())
        if (entry.registry == registry)
            runs.push_back(nlohmann::json::parse(entry.identifier));
    return runs;
}

AnatomicalStructureDeformation translation(const Eigen::Vector3d& by)
{
    ScaledIso3 global;
    global.translation = by;
    return AnatomicalStructureDeformation(global);
}
}    // namespace

namespace
{
// Each mode on its own, as a single mode's two runs take tens of seconds under the sanitizers.
struct RefineModeCase
{
    Mode mode;
    double tolerance;
    const char* registry;
    const char* name;
};

void PrintTo(const RefineModeCase& c, std::ostream* out)
{
    *out << c.name;
}

class EveryModeCarriesTheMovingStructureBack : public ::testing::TestWithParam<RefineModeCase>
{
};
}    // namespace

TEST_P(EveryModeCarriesTheMovingStructureBack, AlsoFromAHalfwayStart)
{
    const RefineModeCase& c = GetParam();
    const Eigen::Affine3d back(Eigen::Translation3d(-t));
    const AnatomicalStructureDeformation halfway = translation(-0.5 * t);
    for (const AnatomicalStructureDeformation* start : {static_cast<const AnatomicalStructureDeformation*>(nullptr), &halfway})
    {
        SCOPED_TRACE(start ? "from halfway" : "from the start");
        HostJournal::clear();
        Scene scene(byT());
        // Ten iterations a level: the dense modes take three levels to cover 3 mm.
        scene.refine.numResolutionLevels.setValue(3);
        const std::optional<AnatomicalStructureDeformation> result = scene.run(c.mode, start);
        ASSERT_TRUE(result);
        EXPECT_LT(scene.worstError(*result, back), c.tolerance);
        const std::vector<nlohmann::json> runs = journal(c.registry);
        switch (c.mode)
        {
        case ASImageBasedRefine::DISA:
            ASSERT_EQ(runs.size(), 1u);
            EXPECT_EQ(runs[0]["numLevels"], "2");
            EXPECT_EQ(runs[0]["weightImage"], "1");
            break;
        case ASImageBasedRefine::DISA_DEMONS:
        case ASImageBasedRefine::DEMONS:
            ASSERT_EQ(runs.size(), 1u);
            EXPECT_EQ(runs[0]["numLevels"], "3");
            EXPECT_EQ(runs[0]["minLevel"], "1");
            EXPECT_EQ(runs[0]["alpha"], c.mode == ASImageBasedRefine::DEMONS ? "2" : "1");
            EXPECT_EQ(runs[0]["regularisation"], "2");
            break;
        default:
            // Two runs, the second from where the first ended, each masked and weighted by
            // the moving crop weight.
            ASSERT_EQ(runs.size(), 2u);
            for (const nlohmann::json& run : runs)
            {
                EXPECT_EQ(run["affine"], "1");
                EXPECT_EQ(run["similarityMeasure"], c.mode == ASImageBasedRefine::LNCC  ? "3"
                                                    : c.mode == ASImageBasedRefine::LC2 ? "4"
                                                                                        : "2");
                EXPECT_EQ(run["movingWeight"], "1");
                EXPECT_EQ(run["fixedWeight"], "0");
                EXPECT_EQ(run["fixedMask"], "1");
            }
        }
    }
}

INSTANTIATE_TEST_SUITE_P(
    Modes, EveryModeCarriesTheMovingStructureBack,
    ::testing::Values(RefineModeCase{ASImageBasedRefine::LNCC, 0.3, "ImageRegistration", "LNCC"},
                      RefineModeCase{ASImageBasedRefine::LC2, 0.3, "ImageRegistration", "LC2"},
                      RefineModeCase{ASImageBasedRefine::NCC, 0.3, "ImageRegistration", "NCC"},
                      // Within a third of a voxel of the crops.
                      RefineModeCase{ASImageBasedRefine::DISA, 0.5, "DemonsImageRegistration", "DISA"},
                      RefineModeCase{ASImageBasedRefine::DISA_DEMONS, 0.5, "DemonsImageRegistration", "DISA_DEMONS"},
                      RefineModeCase{ASImageBasedRefine::DEMONS, 0.5, "DemonsImageRegistration", "DEMONS"}),
    [](const ::testing::TestParamInfo<RefineModeCase>& info) { return std::string(info.param.name); });

namespace
{
/// A smooth warp of up to 3 mm, one period over 64 mm along each axis.
Eigen::Vector3d sineWarp(const Eigen::Vector3d& p)
{
    const double w = 2.0 * std::numbers::pi / 64.0;
    return {3.0 * std::sin(w * p.z()), 2.0 * std::cos(w * p.x()), 1.5 * std::sin(w * p.y())};
}

/// Where the warp takes a point of the fixed images: y = p + s(y), the warp being gentle.
Eigen::Vector3d warped(const Eigen::Vector3d& p)
{
    Eigen::Vector3d y = p;
    for (int i = 0; i < 50; ++i)
        y = p + sineWarp(y);
    return y;
}
}    // namespace

TEST(ASImageBasedRefineRun, TheDenseModesCarryASineWarpedStructureBackWithinOneVoxel)
{
    for (const Mode mode : {ASImageBasedRefine::DISA_DEMONS, ASImageBasedRefine::DEMONS})
    {
        SCOPED_TRACE(int(mode));
        Scene scene(Eigen::Affine3d::Identity());
        // Ten iterations a level: three levels to cover 3 mm.
        scene.refine.numResolutionLevels.setValue(3);
        // The moving image shows the phantom point p at warped(p), and the sphere moved alike.
        SharedImage& image = *scene.movingImages->get(0);
        const Eigen::Matrix4d toWorld = image.descriptorWorld().pixelToWorldMatrix();
        const Eigen::Vector3i dims = image.descriptor().dimensions();
        float* voxels = static_cast<TypedImage<float>*>(image.mem())->pointer();
        for (int z = 0; z < dims.z(); ++z)
            for (int y = 0; y < dims.y(); ++y)
                for (int x = 0; x < dims.x(); ++x)
                {
                    const Eigen::Vector3d q = (toWorld * Eigen::Vector4d(x, y, z, 1)).head<3>();
                    *voxels++ = float(Phantoms::texturedIntensity(q - sineWarp(q)));
                }
        image.setDirtyMem();
        const Mesh& fixedMesh = *scene.fixed.meshes()["body"].value();
        std::unique_ptr<Mesh> movingMesh = sphere(12.0, Eigen::Affine3d::Identity());
        for (int i = 0; i < movingMesh->numberOfVertices(); ++i)
            movingMesh->setVertex(i, warped(fixedMesh.vertex(i)));
        scene.moving.meshes().set("body", std::move(movingMesh));

        const std::optional<AnatomicalStructureDeformation> result = scene.run(mode);
        ASSERT_TRUE(result);
        GenericAnatomicalStructure refined;
        ASSERT_TRUE(applyDeformation(scene.moving, *result, refined,
                                     {.createMissingObjects = true, .skipTemporaryImages = true}));
        const Mesh& after = *refined.meshes()["body"].value();
        const Eigen::Affine3d to(after.matrixToWorld());
        double squares = 0.0;
        for (int i = 0; i < after.numberOfVertices(); ++i)
            squares += (to * after.vertex(i) - fixedMesh.vertex(i)).squaredNorm();
        // One voxel of the crops, RMS over the vertices.
        EXPECT_LT(std::sqrt(squares / after.numberOfVertices()), 1.5);
    }
}

TEST(ASImageBasedRefineRun, NoneConvertsOnlyTheStart)
{
    Scene scene(byT());
    const std::optional<AnatomicalStructureDeformation> identity = scene.run(ASImageBasedRefine::NONE);
    ASSERT_TRUE(identity);
    EXPECT_LT(scene.worstError(*identity, Eigen::Affine3d::Identity()), 1e-9);
    const AnatomicalStructureDeformation halfway = translation(-0.5 * t);
    const std::optional<AnatomicalStructureDeformation> start = scene.run(ASImageBasedRefine::NONE, &halfway);
    ASSERT_TRUE(start);
    EXPECT_LT(scene.worstError(*start, Eigen::Affine3d(Eigen::Translation3d(-0.5 * t))), 1e-9);
}

TEST(ASImageBasedRefineRun, ParametricModesRecoverARotationRigidOrAffine)
{
    const Eigen::Affine3d motion =
        Eigen::Translation3d(t) * Eigen::AngleAxisd(6.0 * std::numbers::pi / 180.0, Eigen::Vector3d(1, 2, 2) / 3.0);
    for (const bool rigid : {true, false})
    {
        SCOPED_TRACE(rigid ? "rigid" : "affine");
        HostJournal::clear();
        Scene scene(motion);
        // The parametric path is the same for every measure; NCC is the cheapest to evaluate.
        const std::optional<AnatomicalStructureDeformation> result = scene.run(ASImageBasedRefine::NCC, nullptr, rigid);
        ASSERT_TRUE(result);
        EXPECT_LT(scene.worstError(*result, motion.inverse()), 0.5);
        const Eigen::Matrix4d residual = result->globalPart.toMatrix() * motion.matrix();
        EXPECT_LT(Eigen::AngleAxisd(Eigen::Matrix3d(residual.block<3, 3>(0, 0))).angle() * 180.0 / std::numbers::pi, 0.5);
        if (rigid)
        {
            EXPECT_NEAR(result->globalPart.scale, 1.0, 1e-12);
        }
        for (const nlohmann::json& run : journal("ImageRegistration"))
            EXPECT_EQ(run["affine"], rigid ? "0" : "1");
    }
}

TEST(ASImageBasedRefineRun, WithoutAMovingMeshTheFixedWeightWeighsTheParametricRun)
{
    HostJournal::clear();
    Scene scene(byT(), {.moving = false, .fixed = true});
    const std::optional<AnatomicalStructureDeformation> result = scene.run(ASImageBasedRefine::NCC);
    ASSERT_TRUE(result);
    EXPECT_LT(scene.worstError(*result, Eigen::Affine3d(Eigen::Translation3d(-t))), 0.3);
    const std::vector<nlohmann::json> runs = journal("ImageRegistration");
    ASSERT_EQ(runs.size(), 2u);
    EXPECT_EQ(runs[0]["fixedWeight"], "1");
    EXPECT_EQ(runs[0]["movingWeight"], "0");
}

namespace
{
// Stops a refinement once its demons registration has started, and so has recorded what it
// was asked to do.
class CancelAtTheDemons : public TestProgress
{
protected:
    bool cancelRequested(const Task& task) override
    {
        return task.description() == "Demons registration" || TestProgress::cancelRequested(task);
    }
};
}    // namespace

TEST(ASImageBasedRefineRun, DisaLevelsFollowTheDescriptorSize)
{
    // The level count is read off the descriptors' size the same way whichever path built them,
    // and descriptors of 64 voxels a side are the slowest thing these tests build: the pass
    // without OpenGL leaves it to this one.
    if (!Testing::glTurnedOn())
        GTEST_SKIP() << "the level count does not depend on the OpenGL path";
    // Margins whose crops are 63 and 64 voxels along their shortest axis.
    for (const int shortest : {63, 64})
    {
        SCOPED_TRACE(shortest);
        Scene scene(byT());
        scene.refine.cropResolution.setValue(1.0);
        scene.refine.cropMargin.setValue(0.5 * (shortest - 24));
        // The level count is all this asks of the demons registration, which records it first.
        CancelAtTheDemons progress;
        scene.refine.progress = &progress;
        HostJournal::clear();
        EXPECT_FALSE(scene.run(ASImageBasedRefine::DISA));
        const SharedImage& descriptor = *scene.fixed.images()[ASImageBasedRefine::descriptorKey].value()->get(0);
        const int built = descriptor.descriptor().dimensions().minCoeff();
        const std::vector<nlohmann::json> runs = journal("DemonsImageRegistration");
        ASSERT_EQ(runs.size(), 1u);
        EXPECT_EQ(runs[0]["numLevels"], built >= 64 ? "3" : "2") << built;
        EXPECT_EQ(built, shortest);
    }
}

TEST(ASImageBasedRefineRun, DemonsAlphaIsTheSettingOrTheModesOwn)
{
    const struct
    {
        Mode mode;
        std::optional<double> alpha;
        const char* used;
    } alphas[] = {{ASImageBasedRefine::DISA_DEMONS, std::nullopt, "1"},
                  {ASImageBasedRefine::DEMONS, std::nullopt, "2"},
                  {ASImageBasedRefine::DISA_DEMONS, 0.5, "0.5"},
                  {ASImageBasedRefine::DEMONS, 0.5, "0.5"}};
    for (const auto& a : alphas)
    {
        SCOPED_TRACE(testing::Message() << "mode " << int(a.mode) << " alpha " << a.used);
        Scene scene(byT());
        // What reaches the demons registration does not depend on the crops' size: crops of 14³
        // voxels of 3 mm.
        scene.refine.cropResolution.setValue(3.0);
        scene.refine.alpha.setValue(a.alpha);
        HostJournal::clear();
        ASSERT_TRUE(scene.run(a.mode));
        const std::vector<nlohmann::json> runs = journal("DemonsImageRegistration");
        ASSERT_EQ(runs.size(), 1u);
        EXPECT_EQ(runs[0]["alpha"], a.used);
        // Without "numResolutionLevels" the levels are the demons registration's own choice.
        EXPECT_FALSE(runs[0].contains("numLevels"));
        EXPECT_EQ(runs[0]["minLevel"], "1");
        // Every descriptor image counts, the distance channel too.
        const int images = scene.fixed.images()[ASImageBasedRefine::descriptorKey].value()->size();
        EXPECT_EQ(runs[0]["imageWeights"], images == 2 ? "1 1" : "1 1 1 1 1");
    }
}

TEST(ASImageBasedRefineRun, WithoutDistanceChannelsTheLastDescriptorImageStillCounts)
{
    // DEMONS without a distance channel has one descriptor image, the crop itself: weighing it
    // 0 would leave nothing to register.
    Scene scene(byT());
    scene.refine.useDistanceVolumesAsTargetChannel.setValue(false);
    scene.refine.numResolutionLevels.setValue(3);
    HostJournal::clear();
    const std::optional<AnatomicalStructureDeformation> result = scene.run(ASImageBasedRefine::DEMONS);
    ASSERT_TRUE(result);
    EXPECT_EQ(scene.fixed.images()[ASImageBasedRefine::descriptorKey].value()->size(), 1);
    const std::vector<nlohmann::json> runs = journal("DemonsImageRegistration");
    ASSERT_EQ(runs.size(), 1u);
    EXPECT_EQ(runs[0]["imageWeights"], "1");
    EXPECT_LT(scene.worstError(*result, Eigen::Affine3d(Eigen::Translation3d(-t))), 1.5);
}

TEST(ASImageBasedRefineRun, TheWeightIsOneUpToTheMarginAndJumpsBeyondIt)
{
    Scene scene(Eigen::Affine3d::Identity());
    const std::unique_ptr<SharedImageSet> weight = scene.refine.computeWeightImage(scene.fixed);
    ASSERT_TRUE(weight);
    ASSERT_EQ(weight->size(), 1);
    const SharedImage& image = *weight->get(0);
    const auto distance = RivizedPluginUtils::distanceImage(scene.fixed, image.descriptorWorld());
    ASSERT_TRUE(distance);
    const float* w = dynamic_cast<const TypedImage<float>&>(*image.mem()).pointer();
    const float* d = dynamic_cast<const TypedImage<float>&>(*distance->mem()).pointer();
    int inside = 0, justBeyond = 0;
    for (std::size_t i = 0; i < image.descriptor().numberOfElements(); ++i)
    {
        if (d[i] <= 2.0f)
        {
            ++inside;
            EXPECT_EQ(w[i], 1.0f) << d[i];
        }
        else
        {
            EXPECT_NEAR(w[i], std::exp(-d[i] / 2.0), 1e-6) << d[i];
            justBeyond += d[i] < 2.2f;
            if (d[i] < 2.2f)
            {
                EXPECT_LT(w[i], 0.37f);
            }
        }
    }
    EXPECT_GT(inside, 0);
    EXPECT_GT(justBeyond, 0);
    // No mesh, no weight.
    EXPECT_FALSE(scene.refine.computeWeightImage(GenericAnatomicalStructure()));
}

TEST(ASImageBasedRefineRun, FailuresGiveNoDeformation)
{
    const Eigen::Affine3d motion = byT();
    {
        SCOPED_TRACE("no mesh on either side: no crops");
        Scene scene(motion, {.moving = false, .fixed = false});
        EXPECT_FALSE(scene.run(ASImageBasedRefine::LNCC));
    }
    {
        SCOPED_TRACE("DISA without a moving weight, silently");
        Scene scene(motion, {.moving = false, .fixed = true});
        ScopedLogCapture log;
        EXPECT_FALSE(scene.run(ASImageBasedRefine::DISA));
        for (const Log::Message& m : log.messages())
            EXPECT_NE(m.category, "RivizedPlugin.ASImageBasedRefine") << m.text;
    }
    {
        SCOPED_TRACE("dense without a fixed weight");
        Scene scene(motion, {.moving = true, .fixed = false});
        EXPECT_FALSE(scene.run(ASImageBasedRefine::DEMONS));
    }
    {
        SCOPED_TRACE("the applier fails");
        Scene scene(motion);
        scene.fixed.setIdentifier("L3");
        ASSERT_TRUE(scene.run(ASImageBasedRefine::DISA_DEMONS));
        // A mesh without vertices cannot carry the displacements the start gives it; the crops
        // stay those of the first run.
        scene.moving.meshes().set("empty", std::make_unique<Mesh>("empty"));
        AnatomicalStructureDeformation start = translation(Eigen::Vector3d::Zero());
        start.meshDeformations.emplace(
            "empty", AnatomicalStructurePointwiseDeformation(ScaledIso3(), std::vector<Eigen::Vector3d>{{1, 0, 0}}));
        ScopedLogCapture log;
        EXPECT_FALSE(scene.run(ASImageBasedRefine::DISA_DEMONS, &start));
        const std::vector<Log::Message> errors = log.messages(Log::Error);
        ASSERT_FALSE(errors.empty());
        EXPECT_EQ(errors.back().category, "RivizedPlugin.ASImageBasedRefine");
        EXPECT_EQ(errors.back().text, "Failed to apply current deformation for refinement of L3");
    }
    for (const Mode mode : {ASImageBasedRefine::NCC, ASImageBasedRefine::DISA, ASImageBasedRefine::DEMONS})
    {
        SCOPED_TRACE(testing::Message() << "cancelled host registration, mode " << int(mode));
        Scene scene(motion);
        // The crop step's own task is polled first; the registration's then cancels.
        TestProgress progress(0);
        scene.refine.progress = &progress;
        EXPECT_FALSE(scene.run(mode));
    }
}

