// How a moving structure follows the world motion of its crop: per-mesh similarity fits, their
// average as global part, residuals against that global part so that every vertex and keypoint
// lands on its moved position, and the special motions whose results are known in closed form.
#include "registration/refine/DeformationFromCropMotion.h"

#include "model/AnatomicalStructureDeformation.h"
#include "model/GenericAnatomicalStructure.h"
#include "platform/core/ScopedLogCapture.h"
#include "platform/data/Mesh.h"
#include "tests/platform/algorithms/TestMeshes.h"
#include "tests/support/ScaledIso3Expectations.h"

#include <gtest/gtest.h>

#include <Eigen/Geometry>

#include <memory>

using namespace Revududu;
using Revududu::detail::deformationFromCropMotion;

namespace
{
// A mesh of the blob shape scaled by `size`, placed by a mesh matrix of its own.
std::unique_ptr<Mesh> placedBlob(double size, const Eigen::Matrix4d& toWorld)
{
    std::unique_ptr<Mesh> mesh = Testing::asymmetricBlob(5, 8);
    // The size goes into the vertices rather than the matrix, so the mesh matrix holds just the
    // pose it is given.
    for (int i = 0; i < mesh->numberOfVertices(); ++i)
        mesh->setVertex(i, size * mesh->vertex(i));
    mesh->setMatrixToWorld(toWorld);
    return mesh;
}

Eigen::Matrix4d placement(double degrees, const Eigen::Vector3d& axis, const Eigen::Vector3d& t)
{
    // Turns first, then shifts: p goes to R p + t. The axis is normalised here because callers
    // pass vectors such as (0, 1, 1), while AngleAxisd expects unit length.
    return (Eigen::Translation3d(t) * Eigen::AngleAxisd(degrees * M_PI / 180.0, axis.normalized())).matrix();
}

// A vertebra-like structure: two meshes of different size and pose, and two keypoints.
std::unique_ptr<GenericAnatomicalStructure> twoMeshStructure()
{
    auto structure = std::make_unique<GenericAnatomicalStructure>();
    // Both meshes have a turned and shifted matrix, so a fit that took mesh coordinates for world
    // coordinates would miss the expected positions.
    structure->meshes().set("body", placedBlob(1.0, placement(20, {0, 1, 1}, {10, -5, 30})));
    structure->meshes().set("process", placedBlob(0.4, placement(-35, {1, 0, 2}, {-25, 40, 12})));
    structure->keypoints()["tip"] = Eigen::Vector3d(-30, 45, 15);
    structure->keypoints()["centre"] = Eigen::Vector3d(9, -4, 28);
    return structure;
}

// A general affine motion: shear and anisotropic scale on top of a turn and a shift.
Eigen::Matrix4d generalAffine()
{
    Eigen::Matrix4d motion = placement(12, {1, -2, 1}, {4, -3, 6});
    Eigen::Matrix3d strain;
    // The diagonal entries differ and the off-diagonal ones shear, so no rotation with a single
    // scale reproduces this motion. Residuals are therefore unavoidable in the tests that use it
    // with meshes.
    strain << 1.08, 0.05, -0.02, 0.03, 0.94, 0.04, -0.06, 0.02, 1.12;
    // Multiplied from the right, the strain acts before the turn, and the translation column keeps
    // (4, -3, 6).
    motion.topLeftCorner<3, 3>() *= strain;
    return motion;
}

Eigen::Vector3d moved(const Eigen::Matrix4d& motion, const Eigen::Vector3d& p)
{
    // Drops the fourth coordinate without dividing by it, which is correct only for affine
    // matrices with last row 0 0 0 1.
    return (motion * p.homogeneous()).head<3>();
}

// The worst distance between where the deformation takes the structure's vertices and
// keypoints (in double precision, as the deformation describes them) and where `motion` takes
// them.
double largestLandingError(const GenericAnatomicalStructure& structure, const AnatomicalStructureDeformation& d,
                           const Eigen::Matrix4d& motion)
{
    double largest = 0.0;
    for (const auto& [key, entry] : structure.meshes())
    {
        const Mesh& mesh = *entry.value();
        // A mesh key without an entry makes at() throw, so a missing deformation fails the test
        // instead of being skipped.
        const AnatomicalStructurePointwiseDeformation& part = d.meshDeformations.at(key);
        for (int k = 0; k < mesh.numberOfVertices(); ++k)
        {
            const Eigen::Vector3d p = moved(mesh.matrixToWorld(), mesh.vertex(k));
            const Eigen::Vector3d r = part.displacements->at(std::size_t(k));
            // The order matters: the residual is added to the world position, then the mesh's
            // linear part acts, then the global part G. With an identity linear part, landing on
            // the moved point M p needs r = G⁻¹(M p) - p. For example, if p = (50, 0, 0) moves to
            // (60, 0, 0) and G is the identity, r is (10, 0, 0).
            const Eigen::Vector3d q = d.globalPart * (part.linearPart * Eigen::Vector3d(p + r));
            largest = std::max(largest, (q - moved(motion, p)).norm());
        }
    }
    for (const auto& [key, entry] : structure.keypoints())
    {
        const auto& [position, displacement] = d.keypointDisplacements.at(key);
        // Keypoints have no linear part of their own, so only their displacement and the global
        // part move them.
        const Eigen::Vector3d q = d.globalPart * Eigen::Vector3d(position + displacement);
        largest = std::max(largest, (q - moved(motion, entry.value())).norm());
    }
    return largest;
}

double largestResidual(const AnatomicalStructureDeformation& d)
{
    // Stays 0 when there are no residuals at all, so an upper bound on the result also passes for
    // a deformation without entries; the landing check covers that case.
    double largest = 0.0;
    for (const auto& [key, part] : d.meshDeformations)
        for (const Eigen::Vector3d& r : part.displacements.value())
            largest = std::max(largest, r.norm());
    for (const auto& [key, entry] : d.keypointDisplacements)
        largest = std::max(largest, entry.second.norm());
    return largest;
}

ScaledIso3 similarity(double degrees, const Eigen::Vector3d& axis, double scale, const Eigen::Vector3d& t)
{
    // The centre lies off the origin, so the translation alone does not say where the origin goes.
    // Results are therefore compared as mappings, since the same motion can be written with
    // another centre.
    return ScaledIso3(Eigen::Vector3d(3, -7, 11), Testing::rotationAbout(axis, degrees * M_PI / 180.0), t, scale);
}
}    // namespace

TEST(DeformationFromCropMotion, TwoMeshesUnderAGeneralAffineMotionLandExactly)
{
    // Each mesh's own fit differs from the average G; the residuals are taken against G, so
    // every vertex still ends on its moved position.
    const auto structure = twoMeshStructure();
    const Eigen::Matrix4d motion = generalAffine();
    // Braces are needed: with parentheses, d(ScaledIso3()) would declare a function instead of a
    // variable.
    AnatomicalStructureDeformation d{ScaledIso3()};
    deformationFromCropMotion(motion, *structure, false, d);
    ASSERT_EQ(d.meshDeformations.size(), 2u);
    for (const auto& [key, part] : d.meshDeformations)
    {
        // The per-mesh fit must not stay in the linear part. It would act on top of the global
        // part, into which the fits have already gone.
        Testing::expectSameFields(part.linearPart, ScaledIso3());
        EXPECT_EQ(part.displacements->size(), std::size_t(structure->meshes()[key].value()->numberOfVertices()));
    }
    EXPECT_LE(largestLandingError(*structure, d, motion), 1e-9);
}

TEST(DeformationFromCropMotion, IdentityAndSimilarityMotionsGiveThemselvesWithoutResiduals)
{
    const auto structure = twoMeshStructure();
    struct Case
    {
        const char* name;
        ScaledIso3 motion;
    };
    // Either motion is a similarity, so each mesh can be fitted exactly. Both fits then agree,
    // their average is the motion itself, and nothing is left for the residuals.
    for (const Case& c : {Case{"identity", ScaledIso3(Eigen::Vector3d::Zero())},
                          Case{"similarity", similarity(25, {1, 2, -1}, 1.15, {6, -2, 9})}})
    {
        SCOPED_TRACE(c.name);
        AnatomicalStructureDeformation d{ScaledIso3()};
        deformationFromCropMotion(c.motion.toMatrix(), *structure, false, d);
        Testing::expectSameMapping(d.globalPart, c.motion, 1e-9);
        EXPECT_LE(largestResidual(d), 1e-9);
        EXPECT_LE(largestLandingError(*structure, d, c.motion.toMatrix()), 1e-9);
    }
}

TEST(DeformationFromCropMotion, WithoutMeshesKeypointsCarryTheWholeMotion)
{
    GenericAnatomicalStructure structure;
    structure.keypoints()["a"] = Eigen::Vector3d(1, 2, 3);
    structure.keypoints()["b"] = Eigen::Vector3d(-40, 7, 22);
    const Eigen::Matrix4d motion = generalAffine();
    AnatomicalStructureDeformation d{ScaledIso3()};
    deformationFromCropMotion(motion, structure, false, d);
    // Without meshes there are no fits to average, so the global part must be the identity and
    // each keypoint's displacement is the full M p - p.
    Testing::expectSameMapping(d.globalPart, ScaledIso3());
    EXPECT_TRUE(d.meshDeformations.empty());
    for (const auto& [key, entry] : structure.keypoints())
    {
        const auto& [position, displacement] = d.keypointDisplacements.at(key);
        EXPECT_EQ(position, entry.value());
        EXPECT_LE((displacement - (moved(motion, entry.value()) - entry.value())).norm(), 1e-12);
    }
}

TEST(DeformationFromCropMotion, RigidKeepsScaleOneAndLeavesTheScalingToTheResiduals)
{
    const auto structure = twoMeshStructure();
    // The scale of 1.2 is what a rigid global part cannot express: a point 10 mm from the centre
    // of the scaling has to move 2 mm further out, and only its residual can do that.
    const ScaledIso3 scaling = similarity(10, {0, 0, 1}, 1.2, {2, 1, 0});
    AnatomicalStructureDeformation d{ScaledIso3()};
    deformationFromCropMotion(scaling.toMatrix(), *structure, true, d);
    // Compared exactly, as the scale has to be fixed at 1 and not merely come out close to it.
    EXPECT_EQ(d.globalPart.scale, 1.0);
    EXPECT_GT(largestResidual(d), 1.0);
    EXPECT_LE(largestLandingError(*structure, d, scaling.toMatrix()), 1e-9);
}

TEST(DeformationFromCropMotion, AnEmptyMeshWarnsTakesItsShareAndTheOthersStillLand)
{
    auto structure = twoMeshStructure();
    structure->meshes().set("empty", std::make_unique<Mesh>("empty"));
    // With scale 1 this is a plain rigid motion that both real meshes fit exactly, so any
    // deviation of the average comes from the empty mesh.
    const ScaledIso3 motion = similarity(30, {1, 1, 0}, 1.0, {5, 5, -5});
    AnatomicalStructureDeformation d{ScaledIso3()};
    ScopedLogCapture log;
    deformationFromCropMotion(motion.toMatrix(), *structure, false, d);
    ASSERT_EQ(log.messages(Log::Warning).size(), 1u);
    EXPECT_EQ(log.messages(Log::Warning)[0].text, "Called fitScaledE3 with no data");
    // The entry must exist and hold an empty list, matching the mesh's vertex count of zero.
    EXPECT_TRUE(d.meshDeformations.at("empty").displacements->empty());
    // The identity of the empty mesh pulls the average away from the motion ...
    EXPECT_GT((d.globalPart * Eigen::Vector3d(50, 0, 0) - motion * Eigen::Vector3d(50, 0, 0)).norm(), 1.0);
    // ... and the residuals make up for it.
    EXPECT_LE(largestLandingError(*structure, d, motion.toMatrix()), 1e-9);
}

TEST(DeformationFromCropMotion, ReplacesEntriesOfTheStructuresKeysAndKeepsEverythingElse)
{
    const auto structure = twoMeshStructure();
    // The deformation starts out filled: a global turn, entries under the structure's own keys and
    // entries under foreign ones. This separates what is replaced from what is kept.
    AnatomicalStructureDeformation d{similarity(5, {0, 1, 0}, 1.0, {1, 1, 1})};
    // Deliberately stale: three displacements do not fit the mesh's vertex count, and the turn and
    // doubled scale would be visible if the linear part survived.
    d.meshDeformations.emplace("body", AnatomicalStructurePointwiseDeformation(
                                           similarity(40, {1, 0, 0}, 2.0, {9, 9, 9}),
                                           std::vector<Eigen::Vector3d>(3, Eigen::Vector3d::Ones())));
    d.meshDeformations.emplace("other", AnatomicalStructurePointwiseDeformation(Eigen::Vector3d(1, 2, 3)));
    d.pointCloudDeformations.emplace("cloud", AnatomicalStructurePointwiseDeformation(Eigen::Vector3d(4, 5, 6)));
    d.keypointDisplacements["tip"] = {Eigen::Vector3d::Zero(), Eigen::Vector3d(100, 0, 0)};
    d.keypointDisplacements["elsewhere"] = {Eigen::Vector3d::Ones(), Eigen::Vector3d(0, 7, 0)};

    // The identity motion must give an identity global part despite the 5 degree turn already in
    // d, which shows that the old global part is overwritten and not composed with the new one.
    deformationFromCropMotion(Eigen::Matrix4d::Identity(), *structure, false, d);
    Testing::expectSameMapping(d.globalPart, ScaledIso3());
    const auto& body = d.meshDeformations.at("body");
    Testing::expectSameFields(body.linearPart, ScaledIso3());
    EXPECT_EQ(body.displacements->size(), std::size_t(structure->meshes()["body"].value()->numberOfVertices()));
    // The stored position is refreshed too: the old entry had the origin here, and a displacement
    // is only meaningful together with the position it starts from.
    EXPECT_EQ(d.keypointDisplacements.at("tip").first, Eigen::Vector3d(-30, 45, 15));
    EXPECT_LE(d.keypointDisplacements.at("tip").second.norm(), 1e-12);
    EXPECT_EQ(*d.meshDeformations.at("other").linearPart.center, Eigen::Vector3d(1, 2, 3));
    // The structure has no point clouds, so the call has no reason to touch this entry.
    EXPECT_EQ(d.pointCloudDeformations.size(), 1u);
    EXPECT_EQ(d.keypointDisplacements.at("elsewhere").second, Eigen::Vector3d(0, 7, 0));
}
