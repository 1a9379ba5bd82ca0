#include "registration/DeformableMesh.h"

#include "model/GenericAnatomicalStructure.h"
#include "platform/core/ScopedLogCapture.h"
#include "platform/data/Mesh.h"
#include "platform/data/PointCloud.h"
#include "tests/platform/algorithms/TestMeshes.h"
#include "tests/support/LoggedTexts.h"

#include <Eigen/Geometry>
#include <gtest/gtest.h>

#include <regex>

using namespace Revududu;
using AnatomicalStructureRegistrations::DeformableMesh;
using Revududu::Testing::loggedTexts;

namespace
{
/// A copy of the mesh with every vertex moved by the world motion.
std::unique_ptr<Mesh> moved(const Mesh& mesh, const Eigen::Affine3d& motion)
{
    auto copy = std::make_unique<Mesh>(mesh);
    for (int i = 0; i < copy->numberOfVertices(); ++i)
        copy->setVertex(i, motion * copy->vertex(i));
    return copy;
}

std::unique_ptr<Mesh> blob()
{
    return Testing::asymmetricBlob(10, 16);
}

/// A coarse grid keeps each host run short: spacing 4 · 46 / 100 mm for the blob, which spans
/// about 46 mm at most.
constexpr double coarse = 4.0;
constexpr double blobSpacing = coarse * 46.0 / 100.0;

/// A moving blob turned by 8° and shifted, and the fixed blob, under the key "m"; two
/// keypoints on the moving one.
struct MeshPair
{
    GenericAnatomicalStructure fixed{"S"};
    GenericAnatomicalStructure moving{"S"};
    Eigen::Affine3d motion = Eigen::Translation3d(3, -2, 1) * Eigen::AngleAxisd(0.14, Eigen::Vector3d(1, 1, 0).normalized());

    MeshPair()
    {
        fixed.meshes().set("m", blob());
        moving.meshes().set("m", moved(*blob(), motion.inverse()));
        moving.keypoints()["tip"] = motion.inverse() * Eigen::Vector3d(30, 0, 0);
        moving.keypoints()["middle"] = motion.inverse() * Eigen::Vector3d(0, 0, 0);
    }
};

/// The world position `deformation` gives vertex i of the moving mesh under `key`.
Eigen::Vector3d deformedVertex(const AnatomicalStructureDeformation& deformation, const Mesh& mesh,
                               const std::string& key, int i)
{
    const AnatomicalStructurePointwiseDeformation& part = deformation.meshDeformations.at(key);
    Eigen::Vector3d p = mesh.vertex(i);
    if (part.displacements)
        p += (*part.displacements)[std::size_t(i)];
    return deformation.globalPart * (part.linearPart * p);
}

Eigen::Vector3d deformedKeypoint(const AnatomicalStructureDeformation& deformation, const std::string& key)
{
    const auto& [position, displacement] = deformation.keypointDisplacements.at(key);
    return deformation.globalPart * Eigen::Vector3d(position + displacement);
}
}    // namespace

TEST(DeformableMesh, CompletesInitModeFromTheHostAndStartsWithSimilarity)
{
    const DeformableMesh registration;
    const VolumeBasedMeshRegistrationAlgorithm host;
    EXPECT_EQ(registration.initMode.value(), VolumeBasedMeshRegistrationAlgorithm::InitializationMode::Similarity);
    // The host's hints for the choice come along whole.
    EXPECT_EQ(registration.initMode.attributes(), host.initializationMode.attributes());
    EXPECT_TRUE(registration.initMode.attributes().count("values"));
    EXPECT_EQ(registration.spacingMultiplier.value(), 1.0);
    EXPECT_EQ(registration.memoryLimitMB.value(), 300u);
    EXPECT_FALSE(registration.distCutoff.value());
    EXPECT_EQ(registration.registrationType(), AnatomicalStructureRegistration::Deformable);
}

TEST(DeformableMesh, NeedsAWatertightPairOfAtLeastFiveVerticesUnderOneKey)
{
    auto tetrahedron = [] {
        auto mesh = std::make_unique<Mesh>("tetrahedron");
        for (const Eigen::Vector3d& p : {Eigen::Vector3d(0, 0, 0), Eigen::Vector3d(10, 0, 0), Eigen::Vector3d(0, 10, 0),
                                         Eigen::Vector3d(0, 0, 10)})
            mesh->addVertex(p);
        for (const Mesh::Face& f : {Mesh::Face{0, 2, 1}, Mesh::Face{0, 1, 3}, Mesh::Face{0, 3, 2}, Mesh::Face{1, 2, 3}})
            mesh->addFace(f);
        return mesh;
    };
    auto open = [] {
        auto mesh = blob();
        auto faces = std::make_unique<Mesh>("open");
        for (int i = 0; i < mesh->numberOfVertices(); ++i)
            faces->addVertex(mesh->vertex(i));
        for (int f = 1; f < mesh->numberOfFaces(); ++f)
            faces->addFace(mesh->faceVertices(f));
        return faces;
    };
    struct Case
    {
        const char* name;
        std::function<std::unique_ptr<Mesh>()> fixedMesh, movingMesh;
        std::string movingKey;
        bool expected;
    };
    const std::vector<Case> cases = {
        {"both usable", blob, blob, "m", true},
        {"other key", blob, blob, "n", false},
        {"moving with four vertices", blob, tetrahedron, "m", false},
        {"fixed with four vertices", tetrahedron, blob, "m", false},
        {"moving open", blob, open, "m", false},
        {"fixed open", open, blob, "m", false},
    };
    const DeformableMesh registration;
    for (const Case& c : cases)
    {
        GenericAnatomicalStructure fixed("S"), moving("S");
        fixed.meshes().set("m", c.fixedMesh());
        moving.meshes().set(c.movingKey, c.movingMesh());
        ScopedLogCapture log;
        EXPECT_EQ(registration.canRegister(fixed, moving, false, nullptr), c.expected) << c.name;
        if (!c.expected)
        {
            EXPECT_FALSE(registration.computeRegistration(fixed, moving, false, nullptr)) << c.name;
            EXPECT_TRUE(log.messages().empty()) << c.name;
        }
    }
}

TEST(DeformableMesh, RegistersTheMeshAndCarriesTheKeypoints)
{
    MeshPair pair;
    DeformableMesh registration;
    registration.spacingMultiplier.setValue(coarse);
    const double spacing = blobSpacing;
    const std::optional<AnatomicalStructureDeformation> result =
        registration.computeRegistration(pair.fixed, pair.moving, false, nullptr);
    ASSERT_TRUE(result);
    const Mesh& movingMesh = *pair.moving.meshes()["m"].value();
    const Mesh& fixedMesh = *pair.fixed.meshes()["m"].value();
    ASSERT_EQ(result->meshDeformations.at("m").displacements->size(), std::size_t(movingMesh.numberOfVertices()));
    // Vertices of the same index are the same point of the shape: the registration recovers
    // the motion, not only the surface.
    for (int i = 0; i < movingMesh.numberOfVertices(); ++i)
        EXPECT_LT((deformedVertex(*result, movingMesh, "m", i) - fixedMesh.vertex(i)).norm(), spacing) << i;
    EXPECT_LT((deformedKeypoint(*result, "tip") - Eigen::Vector3d(30, 0, 0)).norm(), spacing);
    EXPECT_LT((deformedKeypoint(*result, "middle") - Eigen::Vector3d(0, 0, 0)).norm(), spacing);
    // The common linear part is the global one: the mesh's own similarity is the identity.
    const ScaledIso3& own = result->meshDeformations.at("m").linearPart;
    EXPECT_TRUE(own.rotation.isIdentity(1e-9));
    EXPECT_NEAR(own.scale, 1.0, 1e-9);
    // The moving structure is only read.
    EXPECT_EQ(pair.moving.meshes()["m"].value()->vertex(0), moved(*blob(), pair.motion.inverse())->vertex(0));
}

TEST(DeformableMesh, RigidKeepsTheScaleAtOne)
{
    GenericAnatomicalStructure fixed("S"), moving("S");
    fixed.meshes().set("m", moved(*blob(), Eigen::Affine3d(Eigen::Scaling(1.08))));
    moving.meshes().set("m", blob());
    DeformableMesh registration;
    registration.spacingMultiplier.setValue(coarse);
    const auto result = registration.computeRegistration(fixed, moving, true, nullptr);
    ASSERT_TRUE(result);
    EXPECT_EQ(result->globalPart.scale, 1.0);
    EXPECT_EQ(result->meshDeformations.at("m").linearPart.scale, 1.0);
    // The displacements take up the size: a vertex still lands on the larger surface.
    const Mesh& movingMesh = *moving.meshes()["m"].value();
    const Mesh& fixedMesh = *fixed.meshes()["m"].value();
    for (int i = 0; i < movingMesh.numberOfVertices(); i += 17)
        EXPECT_LT((deformedVertex(*result, movingMesh, "m", i) - fixedMesh.vertex(i)).norm(), blobSpacing) << i;
}

TEST(DeformableMesh, SpacingAndCutoffFollowTheLargerMesh)
{
    // Extents 80 (moving) and 120 (fixed): spacing 1.2 and, without "distCutoff", a cutoff of
    // 12. A limit of 0 MB lets every host run fail at its grid, which it reports in voxels:
    // the cutoff widens the grid by 2·cutoff/spacing voxels per axis.
    auto gridFor = [](std::optional<double> cutoff) {
        GenericAnatomicalStructure fixed("S"), moving("S");
        fixed.meshes().set("m", Testing::icosphere(60.0, 2));
        moving.meshes().set("m", Testing::icosphere(40.0, 2));
        DeformableMesh registration;
        registration.memoryLimitMB.setValue(0);
        registration.distCutoff.setValue(cutoff);
        registration.initMode.setValue(VolumeBasedMeshRegistrationAlgorithm::InitializationMode::None);
        ScopedLogCapture log;
        EXPECT_FALSE(registration.computeRegistration(fixed, moving, false, nullptr));
        EXPECT_EQ(loggedTexts(log, Log::Debug).front(), "Deformable registration of S with mesh m with spacing 1.2");
        const std::vector<std::string> errors = loggedTexts(log, Log::Error);
        EXPECT_EQ(errors.back(), "Deformable registration init failed for key m");
        EXPECT_EQ(loggedTexts(log, Log::Debug).back(), "No successful deformable registrations");
        std::smatch voxels;
        for (const std::string& error : errors)
            if (std::regex_search(error, voxels, std::regex("([0-9]+)×([0-9]+)×([0-9]+) voxels")))
                return std::stoi(voxels[1]);
        ADD_FAILURE() << "the host did not report its grid";
        return 0;
    };
    const int withoutCutoff = gridFor(std::nullopt);
    EXPECT_EQ(gridFor(12.0), withoutCutoff);
    EXPECT_NEAR(gridFor(5.0), withoutCutoff - 2 * 7.0 / 1.2, 1.0);
}

TEST(DeformableMesh, AveragesKeypointsOverTheKeysThatSucceeded)
{
    // Two keys: the blob and a larger blob beside it, their moving copies displaced apart. Each
    // run alone carries the keypoint to its own place; both together give the mean, and a key
    // whose run fails does not count.
    const Eigen::Affine3d motion = Eigen::Translation3d(2, 1, -1) * Eigen::AngleAxisd(0.1, Eigen::Vector3d::UnitZ());
    const Eigen::Affine3d second = Eigen::Translation3d(80, 0, 0) * Eigen::Scaling(1.2);
    const Eigen::Affine3d secondMotion = Eigen::Translation3d(0, 5, 0) * Eigen::AngleAxisd(-0.1, Eigen::Vector3d::UnitX());
    struct Keys
    {
        bool a;
        bool b;
        bool bFails;
    };
    auto run = [&](Keys keys) {
        GenericAnatomicalStructure fixed("S"), moving("S");
        if (keys.a)
        {
            fixed.meshes().set("a", blob());
            moving.meshes().set("a", moved(*blob(), motion));
        }
        if (keys.b)
        {
            auto secondFixed = moved(*blob(), second);
            if (keys.bFails)
                secondFixed->setVertex(3, Eigen::Vector3d(std::nan(""), 0, 0));
            fixed.meshes().set("b", std::move(secondFixed));
            moving.meshes().set("b", moved(*blob(), secondMotion * second));
        }
        moving.keypoints()["k"] = Eigen::Vector3d(40, 5, 0);
        DeformableMesh registration;
        registration.spacingMultiplier.setValue(2 * coarse);
        ScopedLogCapture log;
        const auto result = registration.computeRegistration(fixed, moving, false, nullptr);
        EXPECT_TRUE(result);
        if (keys.bFails)
        {
            EXPECT_EQ(loggedTexts(log, Log::Error).back(), "Deformable registration init failed for key b");
        }
        EXPECT_EQ(result->keypointDisplacements.at("k").first, Eigen::Vector3d(40, 5, 0));
        return deformedKeypoint(*result, "k");
    };
    const Eigen::Vector3d onlyA = run({.a = true, .b = false, .bFails = false});
    const Eigen::Vector3d onlyB = run({.a = false, .b = true, .bFails = false});
    EXPECT_GT((onlyA - onlyB).norm(), 1.0);
    EXPECT_LT((run({.a = true, .b = true, .bFails = false}) - (onlyA + onlyB) / 2).norm(), 1e-6);
    EXPECT_LT((run({.a = true, .b = true, .bFails = true}) - onlyA).norm(), 1e-6);
}

TEST(DeformableMesh, SkipsKeysWithoutAWatertightFixedMeshButRegistersAnOpenMovingMesh)
{
    GenericAnatomicalStructure fixed("S"), moving("S");
    fixed.meshes().set("a", blob());
    moving.meshes().set("a", blob());
    moving.meshes().set("lone", blob());
    // An open moving mesh under a shared key still runs once another pair made the pair usable.
    auto open = std::make_unique<Mesh>(*blob());
    auto opened = std::make_unique<Mesh>("open");
    for (int i = 0; i < open->numberOfVertices(); ++i)
        opened->addVertex(open->vertex(i));
    for (int f = 1; f < open->numberOfFaces(); ++f)
        opened->addFace(open->faceVertices(f));
    fixed.meshes().set("c", blob());
    moving.meshes().set("c", std::move(opened));
    fixed.meshes().set("d", std::make_unique<Mesh>(*moving.meshes()["c"].value()));
    moving.meshes().set("d", blob());
    DeformableMesh registration;
    registration.spacingMultiplier.setValue(2 * coarse);
    ScopedLogCapture log;
    const auto result = registration.computeRegistration(fixed, moving, false, nullptr);
    ASSERT_TRUE(result);
    EXPECT_EQ(result->meshDeformations.size(), 2u);
    EXPECT_TRUE(result->meshDeformations.count("a"));
    EXPECT_TRUE(result->meshDeformations.count("c"));
    const std::vector<std::string> debug = loggedTexts(log, Log::Debug);
    EXPECT_NE(std::find(debug.begin(), debug.end(), "Skipping mesh with key lone because it is not in fixed image"),
              debug.end());
    EXPECT_NE(std::find(debug.begin(), debug.end(), "Skipping mesh with key d because fixed mesh is not manifold"),
              debug.end());
    EXPECT_TRUE(result->keypointDisplacements.empty());
}

TEST(DeformableMesh, StartsFromTheInitialGlobalPart)
{
    // The fixed blob lies 10 mm further along x; an initial translation by (10, 0, 0) brings the
    // moving one there before the host runs, and the fit measures from the stored vertices,
    // so the result carries the translation too.
    GenericAnatomicalStructure fixed("S"), moving("S");
    fixed.meshes().set("m", moved(*blob(), Eigen::Affine3d(Eigen::Translation3d(10, 0, 0))));
    moving.meshes().set("m", blob());
    ScaledIso3 shift{std::optional<Eigen::Vector3d>(Eigen::Vector3d::Zero())};
    shift.translation = Eigen::Vector3d(10, 0, 0);
    const AnatomicalStructureDeformation initial(shift);
    DeformableMesh registration;
    registration.spacingMultiplier.setValue(coarse);
    registration.initMode.setValue(VolumeBasedMeshRegistrationAlgorithm::InitializationMode::None);
    const auto result = registration.computeRegistration(fixed, moving, false, &initial);
    ASSERT_TRUE(result);
    const Mesh& movingMesh = *moving.meshes()["m"].value();
    for (int i = 0; i < movingMesh.numberOfVertices(); i += 13)
        EXPECT_LT((deformedVertex(*result, movingMesh, "m", i) - (movingMesh.vertex(i) + Eigen::Vector3d(10, 0, 0))).norm(),
                  0.5)
            << i;
}
