/*
 * Runs complete registrations on small synthetic collections and measures how far the registered
 * copy ends up from the fixed collection. The fixture initialises the plug-in first, because a
 * registration copies the method factory when it is built; a test then fills fixed and moving,
 * builds the registration on them and calls run(). One test names its sequence and compares mesh
 * vertices, the other keeps the default sequence and compares keypoints. The right answer is known
 * in both, since the moving side is the fixed side under a known rigid motion.
 */
#include "model/GenericASC.h"
#include "platform/data/Mesh.h"
#include "platform/image/SharedImageSet.h"
#include "plugin/RivizedPlugin.h"
#include "registration/ASCRegistration.h"
#include "tests/model/CollectionTestSupport.h"
#include "tests/platform/algorithms/TestMeshes.h"
#include "tools/phantoms/Phantoms.h"

#include <Eigen/Geometry>
#include <gtest/gtest.h>

// The per-structure registrations as a collection registration runs them: built by the
// method factory of the initialised plug-in, after the alignment by translation.
namespace
{
using namespace Revududu;
using Testing::addGeneric;

/// Two structures moved by their own motions on the way from the fixed collection to the
/// moving one; the registration's copy of the moving collection is compared with the fixed one.
struct PerStructureRun : ::testing::Test
{
    PerStructureRun() { EXPECT_EQ(plugin.init(), 0); }

    // Ownership passes from the output list through release() to the returned pointer. An empty
    // list gives null, which the tests stop on with ASSERT_TRUE before they dereference it.
    std::unique_ptr<AnatomicalStructureCollection> run(ASCRegistration& registration)
    {
        registration.compute();
        EXPECT_EQ(registration.status(), Algorithm::Success);
        OwningDataList output = registration.takeOutput();
        return output.size() ? std::unique_ptr<AnatomicalStructureCollection>(dynamic_cast<AnatomicalStructureCollection*>(
                                   output.extractFirst(DataKind::Any).release()))
                             : nullptr;
    }

    // The rightmost factor acts first: a point is turned by 0.1 rad about an axis through the
    // origin and then shifted. The registration has to find the inverse, as it carries moving onto
    // fixed.
    const Eigen::Affine3d firstMotion =
        Eigen::Translation3d(5, -3, 4) * Eigen::AngleAxisd(0.1, Eigen::Vector3d(1, 2, 2).normalized());
    const Eigen::Affine3d secondMotion =
        Eigen::Translation3d(6, -4, 2) * Eigen::AngleAxisd(-0.08, Eigen::Vector3d(0, 1, 1).normalized());
    RivizedPlugin::RivizedPlugin plugin;
    GenericASC fixed, moving;
};

// Writes the motion into the vertex coordinates, not into a mesh matrix. The comparison by index
// below relies on vertex i being the same point of the blob in the fixed and the moving mesh.
std::unique_ptr<Mesh> placed(const Eigen::Affine3d& motion)
{
    auto mesh = Testing::asymmetricBlob(10, 16);
    for (int i = 0; i < mesh->numberOfVertices(); ++i)
        mesh->setVertex(i, motion * mesh->vertex(i));
    return mesh;
}
}    // namespace

TEST_F(PerStructureRun, DeformableMeshesLandOnTheFixedMeshes)
{
    const Eigen::Affine3d above(Eigen::Translation3d(0, 0, 70));
    addGeneric(fixed, "L1")->meshes().set("body", placed(Eigen::Affine3d::Identity()));
    addGeneric(fixed, "L2")->meshes().set("body", placed(above));
    addGeneric(moving, "L1")->meshes().set("body", placed(firstMotion));
    // The lift by 70 acts before the motion, so the rotation swings the raised structure about the
    // origin: its point (0, 0, 70) moves by about (2.0, -3.9, 1.9) and not by the plain shift (6,
    // -4, 2).
    addGeneric(moving, "L2")->meshes().set("body", placed(secondMotion * above));
    ASCRegistration registration(fixed, moving, nullptr, nullptr);
    registration.replaceRegistrationSequence(
        std::vector<std::string>{"AlignStructuresByTranslation", "PerRivizedDeformableMesh"}, false);
    // These properties reach the last method of the sequence alone, so the sequence must be
    // replaced before they are applied, and the mesh method must stand last in it.
    Properties coarse;
    coarse.setParam("spacingMultiplier", 4.0);
    registration.configureRegistrationMethodProperties(coarse);

    const std::unique_ptr<AnatomicalStructureCollection> registered = run(registration);
    ASSERT_TRUE(registered);
    for (const char* identifier : {"L1", "L2"})
    {
        const Mesh& result = *registered->anatomicalStructureByIdentifier(identifier)->meshes()["body"].value();
        const Mesh& target = *fixed.anatomicalStructureByIdentifier(identifier)->meshes()["body"].value();
        double worst = 0.0;
        // The registered mesh may carry motion in its matrix, so its vertices pass through
        // matrixToWorld() before they are compared with the fixed vertices as stored.
        const Eigen::Matrix4d toWorld = result.matrixToWorld();
        for (int i = 0; i < result.numberOfVertices(); ++i)
            worst = std::max(worst, ((toWorld * result.vertex(i).homogeneous()).head<3>() - target.vertex(i)).norm());
        // The bound is 1.84 on the worst vertex, so one stray vertex fails the test. For scale,
        // the shift in firstMotion alone has length sqrt(50), about 7.07.
        EXPECT_LT(worst, 4.0 * 46.0 / 100.0) << identifier;
    }
}

TEST_F(PerStructureRun, TheDefaultSequenceRegistersImagesAndLandmarks)
{
    // L1 carries images and landmarks: the automatic choice takes the images. L2 carries only
    // landmarks, which it registers by points.
    const std::vector<Eigen::Vector3d> landmarks = {{0, 0, 0}, {25, 0, 0}, {0, 18, 5}, {-8, -6, 12}};
    // The four landmarks do not lie in one plane, so they determine a rigid motion fully. On L1
    // they also measure how well the registration by images did.
    const Eigen::Affine3d above(Eigen::Translation3d(0, 0, 110));
    AnatomicalStructure* fixedFirst = addGeneric(fixed, "L1");
    AnatomicalStructure* movingFirst = addGeneric(moving, "L1");
    AnatomicalStructure* fixedSecond = addGeneric(fixed, "L2");
    AnatomicalStructure* movingSecond = addGeneric(moving, "L2");
    auto phantom = [](const Eigen::Affine3d& motion) {
        auto set = std::make_unique<SharedImageSet>();
        set->add(Phantoms::image(Eigen::Vector3i(32, 32, 32), 3.0, motion));
        return set;
    };
    fixedFirst->images().set("ct", phantom(Eigen::Affine3d::Identity()));
    movingFirst->images().set("ct", phantom(firstMotion));
    for (std::size_t i = 0; i < landmarks.size(); ++i)
    {
        const std::string key = "k" + std::to_string(i);
        fixedFirst->keypoints()[key] = landmarks[i];
        movingFirst->keypoints()[key] = firstMotion * landmarks[i];
        fixedSecond->keypoints()[key] = above * landmarks[i];
        movingSecond->keypoints()[key] = secondMotion * (above * landmarks[i]);
    }
    ASCRegistration registration(fixed, moving, nullptr, nullptr);
    // A shorter sequence ends the test here, before index 1 is read.
    ASSERT_EQ(registration.registrationSequence().size(), 2u);
    EXPECT_EQ(registration.registrationSequence()[1]->identifier(), "PerRivizedAutomatic");

    const std::unique_ptr<AnatomicalStructureCollection> registered = run(registration);
    ASSERT_TRUE(registered);
    for (const char* identifier : {"L1", "L2"})
        for (std::size_t i = 0; i < landmarks.size(); ++i)
        {
            const std::string key = "k" + std::to_string(i);
            const Eigen::Vector3d result = registered->anatomicalStructureByIdentifier(identifier)->keypoints()[key].value();
            const Eigen::Vector3d target = fixed.anatomicalStructureByIdentifier(identifier)->keypoints()[key].value();
            EXPECT_LT((result - target).norm(), 0.5) << identifier << " " << key;
        }
}
