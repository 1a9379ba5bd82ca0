/*
 * Checks that fitDeformation turns paired point sets into an ASCDeformation that moves a whole
 * collection correctly. Each test builds a two-structure Collection, reads point sets out of it,
 * pairs them with target sets, fits, and applies the result to the same collection in place. The
 * moved points are then compared by index with directly computed targets or with a freshly built
 * Collection. One test covers a fit with a matrix per object, the other a single global matrix.
 */
#include "registration/FitDeformation.h"

#include "tests/registration/ICPTestPoints.h"

#include "deformation/ApplyCollectionDeformation.h"
#include "model/GenericASC.h"
#include "model/GenericAnatomicalStructure.h"
#include "model/StructureObjectPoints.h"
#include "platform/data/Mesh.h"
#include "platform/data/PointCloud.h"

#include <gtest/gtest.h>

using namespace Revududu;
using namespace Revududu::ASCRegistrationMethods;
using Revududu::ASCRegistrationMethods::ICPUtils::DeformationModel;
using Revududu::Testing::ICPTestPoints;
using RivizedPlugin::ContentType;

namespace
{
std::unique_ptr<PointCloud> cloudOf(std::vector<Eigen::Vector3d> points)
{
    return std::make_unique<PointCloud>(std::move(points));
}

// Structure "a" holds a point cloud, a mesh and a keypoint under "k"; structure "b" point
// clouds "x", "y" and "z".
struct Collection
{
    // Two instances are expected to hold equal points because the arguments passed to
    // ICPTestPoints::cloud are fixed. The tests rely on this to get the unmoved state back after a
    // deformation has been applied in place.
    Collection()
    {
        auto a = std::make_unique<GenericAnatomicalStructure>("a");
        a->pointClouds()["k"] = cloudOf(ICPTestPoints::cloud(30, 1));
        auto mesh = std::make_unique<Mesh>();
        for (const Eigen::Vector3d& p : ICPTestPoints::cloud(5, 2))
            mesh->addVertex(p);
        // The face uses vertices 0 to 2, so vertices 3 and 4 belong to no face.
        mesh->addFace({0, 1, 2});
        a->meshes()["k"] = std::move(mesh);
        a->keypoints()["k"] = Eigen::Vector3d(1, 2, 3);
        auto b = std::make_unique<GenericAnatomicalStructure>("b");
        b->pointClouds()["x"] = cloudOf(ICPTestPoints::cloud(20, 3));
        b->pointClouds()["y"] = cloudOf(ICPTestPoints::cloud(20, 4, {10, 10, 10}));
        b->pointClouds()["z"] = cloudOf(ICPTestPoints::cloud(20, 5));
        // Ownership passes to the collection here, so a and b must be filled before this and are
        // null afterwards.
        collection.addAnatomicalStructure("a", std::move(a));
        collection.addAnatomicalStructure("b", std::move(b));
    }

    std::vector<Eigen::Vector3d> points(const std::string& structure, const std::string& key, ContentType kind) const
    {
        // The lookup result is dereferenced unchecked, so the structure must exist. That is why
        // the set for "missing" takes its points from ICPTestPoints::cloud.
        return RivizedPluginUtils::getObjectAsVector(*collection.anatomicalStructureByIdentifier(structure), key, kind);
    }

    GenericASC collection;
};

double largestDistance(const std::vector<Eigen::Vector3d>& a, const std::vector<Eigen::Vector3d>& b)
{
    // A size mismatch is reported without ending the function, so the loop below stops at the
    // shorter list. Points are paired by index; two empty lists give 0.
    EXPECT_EQ(a.size(), b.size());
    double largest = 0.0;
    for (std::size_t k = 0; k < a.size() && k < b.size(); ++k)
        largest = std::max(largest, (a[k] - b[k]).norm());
    return largest;
}
}    // namespace

// Set i is moved by motions[i], and the fit has to return that motion for each object. Structure
// "a" has one set, so its matrix must also carry the mesh and keypoint under "k"; "b" has two
// sets, and "x" and "y" must each follow their own.
TEST(FitDeformationTest, PerObjectMatricesCarryEachSetsObjectsAndASingleSetsWholeKey)
{
    Collection data;
    const Eigen::Matrix4d ta = ICPTestPoints::rigid(12, {1, 1, 0}, {3, 0, -2});
    const Eigen::Matrix4d tx = ICPTestPoints::rigid(-8, {0, 0, 1}, {0, 5, 0});
    Eigen::Matrix4d ty = ICPTestPoints::rigid(4, {1, 0, 0}, {-1, 1, 1});
    // The uniform scale of 1.1 makes this motion non-rigid, so a purely rotational fit could not
    // reproduce it.
    ty.topLeftCorner<3, 3>() *= 1.1;
    // The last set names a structure the collection does not hold; the fit must accept it and
    // produce no entry for it.
    const ICPTestPoints::Sets before = {
        {ContentType::PointClouds, "a", "k", data.points("a", "k", ContentType::PointClouds)},
        {ContentType::PointClouds, "b", "x", data.points("b", "x", ContentType::PointClouds)},
        {ContentType::PointClouds, "b", "y", data.points("b", "y", ContentType::PointClouds)},
        {ContentType::PointClouds, "missing", "k", ICPTestPoints::cloud(10, 6)}};
    ICPTestPoints::Sets after = before;
    const std::vector<Eigen::Matrix4d> motions = {ta, tx, ty, tx};
    for (std::size_t i = 0; i < after.size(); ++i)
        after[i].points = ICPTestPoints::mapped(motions[i], after[i].points);
    const auto weights = ICPTestPoints::unitWeights(before);

    PerObjectAffineLinearFit<DeformationModel::FullAffine> fit(4);
    // With robust weighting off and outside influence at zero, the exact pairs should give back
    // each motion to within rounding.
    fit.robust.setValue(false);
    fit.outsideInfluence.setValue(0.0);
    const ASCDeformation deformation =
        ICPUtils::fitDeformation(fit, data.collection, ICPUtils::PairedPointsWithMetadataVector(before, after, weights));
    EXPECT_FALSE(deformation.structureDeformations.contains("missing"));

    // Needed because applyDeformation overwrites data.collection, while the mesh check starts from
    // the unmoved vertices.
    const Collection original;
    applyDeformation(data.collection, deformation, data.collection);
    EXPECT_LT(largestDistance(data.points("a", "k", ContentType::PointClouds), after[0].points), 1e-9);
    // The mesh was no input of the fit; it moves because it shares key "k" with the fitted point
    // cloud. Its tolerance is 1e-5, against 1e-9 for the other objects.
    EXPECT_LT(largestDistance(data.points("a", "k", ContentType::Meshes),
                              ICPTestPoints::mapped(ta, original.points("a", "k", ContentType::Meshes))),
              1e-5);
    EXPECT_LT(largestDistance(data.points("a", "k", ContentType::Keypoints), ICPTestPoints::mapped(ta, {{1, 2, 3}})),
              1e-9);
    EXPECT_LT(largestDistance(data.points("b", "x", ContentType::PointClouds), after[1].points), 1e-9);
    EXPECT_LT(largestDistance(data.points("b", "y", ContentType::PointClouds), after[2].points), 1e-9);
}

// Passing the same sets as moving and fixed leaves nothing to correct, so the linear part must be
// the identity and applying it must leave the points in place.
TEST(FitDeformationTest, TheGlobalFitOfUnmovedSetsIsTheIdentity)
{
    Collection data;
    const ICPTestPoints::Sets sets = {
        {ContentType::PointClouds, "a", "k", data.points("a", "k", ContentType::PointClouds)},
        {ContentType::PointClouds, "b", "x", data.points("b", "x", ContentType::PointClouds)}};
    const auto weights = ICPTestPoints::unitWeights(sets);
    AffineLinearFit<DeformationModel::FullAffine> fit(2);
    fit.robust = false;
    const ASCDeformation deformation =
        ICPUtils::fitDeformation(fit, data.collection, ICPUtils::PairedPointsWithMetadataVector(sets, sets, weights));
    EXPECT_LT((deformation.linearPart.toMatrix() - Eigen::Matrix4d::Identity()).cwiseAbs().maxCoeff(), 1e-9);
    applyDeformation(data.collection, deformation, data.collection);
    const Collection original;
    // Cloud "z" took no part in the fit, but a global matrix would move it too. The first
    // std::pair sets the element type that the later braces convert to.
    for (const auto& [structure, key] : {std::pair{"a", "k"}, {"b", "x"}, {"b", "z"}})
        EXPECT_LT(largestDistance(data.points(structure, key, ContentType::PointClouds),
                                  original.points(structure, key, ContentType::PointClouds)),
                  1e-9);
}
