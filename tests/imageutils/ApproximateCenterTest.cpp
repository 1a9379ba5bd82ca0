/*
 * Checks the approximate centre of geometric objects, image sets, anatomical structures and
 * collections. A single object gives the mean of its points in world coordinates, an image set the
 * plain mean of its frames' centres of mass. A structure uses the first kind of content that
 * yields a centre, and a collection averages its own centre with those of its structures. Whatever
 * has no centre returns an empty optional and is left out of the averages above it.
 */
#include "imageutils/ApproximateCenter.h"

#include "model/GenericASC.h"
#include "model/GenericAnatomicalStructure.h"
#include "platform/data/Graph.h"
#include "platform/data/Mesh.h"
#include "platform/data/PointCloud.h"
#include "platform/data/Spline.h"
#include "platform/image/SharedImageSet.h"
#include "platform/image/TypedImage.h"
#include "tests/support/ScaledIso3Expectations.h"

#include <gtest/gtest.h>

#include <Eigen/Geometry>

#include <functional>
#include <memory>

using namespace Revududu;
using namespace Revududu::RivizedPluginUtils;
using Points = std::vector<Eigen::Vector3d>;

namespace
{
// The points are uneven on purpose for the mean: it is (3.25, 6, 1.375), while the middle of their
// bounding box is (5, 10, 2.75), so the two cannot be confused.
const Points local = {{0, 0, 0}, {10, 0, 0}, {0, 20, 0}, {3, 4, 5.5}};
// The mean of `local`.
const Eigen::Vector3d localMean(13.0 / 4.0, 6.0, 5.5 / 4.0);

// Builds a rigid transform that rotates about the axis (1, 2, 3) and then translates; an angle of
// 0 leaves a pure translation.
Eigen::Matrix4d pose(double angle, const Eigen::Vector3d& translation)
{
    Eigen::Matrix4d m = Eigen::Matrix4d::Identity();
    m.topLeftCorner<3, 3>() = Testing::rotationAbout({1, 2, 3}, angle);
    m.topRightCorner<3, 1>() = translation;
    return m;
}

Eigen::Vector3d mapped(const Eigen::Matrix4d& m, const Eigen::Vector3d& p)
{
    return (m * p.homogeneous()).head<3>();
}

// The mesh has vertices but no faces, which is enough because the centre is taken from the
// vertices.
std::unique_ptr<Mesh> meshOf(const Points& vertices, const Eigen::Matrix4d& toWorld = Eigen::Matrix4d::Identity())
{
    auto mesh = std::make_unique<Mesh>();
    for (const Eigen::Vector3d& p : vertices)
        mesh->addVertex(p);
    mesh->setMatrixToWorld(toWorld);
    return mesh;
}

// A one-voxel float image of value `value` whose voxel sits at `at` in world.
std::shared_ptr<SharedImage> voxelAt(const Eigen::Vector3d& at, float value)
{
    // With a single voxel the half-size offsets cancel, so its centre lies at the image origin and
    // the matrix translation alone places it at `at`.
    auto image = std::make_shared<SharedImage>(ImageDescriptorWorld(
        ImageDescriptor(PixelType::Float, Eigen::Vector3i::Ones()), Eigen::Matrix4d(pose(0.0, at))));
    static_cast<TypedImage<float>&>(*image->mem()).pointer()[0] = value;
    // The pixel was written through a raw pointer, so the image has to be told that its memory
    // copy changed.
    image->setDirtyMem();
    return image;
}

void expectCentre(const std::optional<Eigen::Vector3d>& centre, const Eigen::Vector3d& expected)
{
    // Stops this helper before an empty optional is dereferenced; the calling test carries on.
    ASSERT_TRUE(centre.has_value());
    EXPECT_LE((*centre - expected).norm(), 1e-12) << centre->transpose() << " instead of " << expected.transpose();
}
}    // namespace

TEST(ApproximateCenterTest, EachObjectGivesTheMeanOfItsWorldPoints)
{
    const Eigen::Matrix4d shift = pose(0.0, {5, -7, 2});
    const Eigen::Matrix4d turn = pose(0.9, {-3, 8, 1});
    // An affine map takes the mean of points to the mean of the mapped points, so the expected
    // centre is just localMean transformed.
    const Eigen::Vector3d turned = mapped(turn, localMean);

    expectCentre(approximateCenter(*meshOf(local, shift)), localMean + Eigen::Vector3d(5, -7, 2));
    PointCloud cloud(local);
    cloud.setMatrixToWorld(turn);
    expectCentre(approximateCenter(cloud), turned);
    Graph graph;
    for (const Eigen::Vector3d& p : local)
        graph.addNode({p, 1.0, {}, {}});
    graph.setMatrixToWorld(turn);
    expectCentre(approximateCenter(graph), turned);
    expectCentre(approximateCenter(Spline(local)), localMean);

    // Empty objects give none.
    EXPECT_FALSE(approximateCenter(Mesh()).has_value());
    EXPECT_FALSE(approximateCenter(PointCloud()).has_value());
    EXPECT_FALSE(approximateCenter(Graph()).has_value());
    EXPECT_FALSE(approximateCenter(Spline()).has_value());
    EXPECT_FALSE(approximateCenter(SharedImageSet()).has_value());
}

TEST(ApproximateCenterTest, AnImageSetAveragesTheFramesWithMass)
{
    const Eigen::Vector3d c(12, -4, 30);
    SharedImageSet frames;
    // A frame of zeros has no centre of mass. If its position counted, the mean with c would be
    // (56, 48, 65) instead of c.
    frames.add(voxelAt({100, 100, 100}, 0.0f));
    frames.add(voxelAt(c, 3.0f));
    expectCentre(approximateCenter(frames), c);

    // Frames count equally whatever their mass: c and -c cancel although their masses are 3 and
    // 0.5. Weighting by mass would leave 2.5 / 3.5 of c.
    frames.add(voxelAt(-c, 0.5f));
    expectCentre(approximateCenter(frames), Eigen::Vector3d::Zero());

    SharedImageSet massless;
    massless.add(voxelAt(c, 0.0f));
    EXPECT_FALSE(approximateCenter(massless).has_value());
}

TEST(ApproximateCenterTest, AStructureTakesTheFirstKindThatGivesACentre)
{
    // Keypoints before meshes: only the keypoints count.
    GenericAnatomicalStructure withKeypoints("s");
    // The keypoints average to (6/3, 9/3, 6/3) = (2, 3, 2), and the mesh added below must not
    // shift that.
    withKeypoints.keypoints()["a"] = Eigen::Vector3d(1, 2, 3);
    withKeypoints.keypoints()["b"] = Eigen::Vector3d(3, 2, 1);
    withKeypoints.keypoints()["c"] = Eigen::Vector3d(2, 5, 2);
    withKeypoints.meshes().set("m", meshOf(local));
    expectCentre(approximateCenter(withKeypoints), Eigen::Vector3d(2, 3, 2));

    // A spline without control points yields nothing: the mesh decides.
    GenericAnatomicalStructure withEmptySpline("s");
    withEmptySpline.splines().set("empty", std::make_unique<Spline>());
    withEmptySpline.meshes().set("m", meshOf(local, pose(0.0, {1, 1, 1})));
    expectCentre(approximateCenter(withEmptySpline), localMean + Eigen::Vector3d::Ones());

    // Unweighted: a big and a tiny mesh give the midpoint of their centres.
    GenericAnatomicalStructure twoMeshes("s");
    // Pooling all 1001 vertices would put x near 9.98; averaging the two mesh centres gives 0.
    twoMeshes.meshes().set("big", meshOf(Points(1000, Eigen::Vector3d(10, 0, 0))));
    twoMeshes.meshes().set("tiny", meshOf({Eigen::Vector3d(-10, 0, 4)}));
    expectCentre(approximateCenter(twoMeshes), Eigen::Vector3d(0, 0, 2));

    // Images come last.
    GenericAnatomicalStructure withImages("s");
    auto frames = std::make_unique<SharedImageSet>();
    frames->add(voxelAt({7, 8, 9}, 1.0f));
    withImages.images().set("label", std::move(frames));
    expectCentre(approximateCenter(withImages), Eigen::Vector3d(7, 8, 9));
    // The empty graph yields nothing and is passed over. The point cloud then decides alone,
    // without being averaged with the image centre (7, 8, 9).
    withImages.graphs().set("g", std::make_unique<Graph>());
    withImages.pointClouds().set("p", std::make_unique<PointCloud>(Points{{1, 1, 1}}));
    expectCentre(approximateCenter(withImages), Eigen::Vector3d(1, 1, 1));

    // Planes and deformations never count.
    GenericAnatomicalStructure onlyPlanes("s");
    onlyPlanes.planes()["p"] = Eigen::Vector4d(0, 0, 1, 5);
    EXPECT_FALSE(approximateCenter(onlyPlanes).has_value());
}

TEST(ApproximateCenterTest, ACollectionAveragesItsOwnCentreAndItsStructures)
{
    const Eigen::Vector3d a(10, 0, 0), b(0, 20, -6);
    GenericASC collection;
    auto first = std::make_unique<GenericAnatomicalStructure>("first");
    first->keypoints()["k"] = a;
    auto second = std::make_unique<GenericAnatomicalStructure>("second");
    second->meshes().set("m", meshOf({b}));
    // The collection takes ownership of the structures, so they are filled before the move.
    ASSERT_TRUE(collection.addAnatomicalStructure(std::move(first)));
    ASSERT_TRUE(collection.addAnatomicalStructure(std::move(second)));
    expectCentre(approximateCenter(collection), (a + b) / 2);

    // A structure without a centre changes nothing.
    auto planes = std::make_unique<GenericAnatomicalStructure>("planes");
    // A plane gives the structure no centre, so the divisor has to stay 2 and the result (5, 10,
    // -3).
    planes->planes()["p"] = Eigen::Vector4d(1, 0, 0, 0);
    ASSERT_TRUE(collection.addAnatomicalStructure(std::move(planes)));
    expectCentre(approximateCenter(collection), (a + b) / 2);

    // The collection's own objects count first, as one centre.
    collection.keypoints()["own"] = Eigen::Vector3d(2, 2, 2);
    // The keypoint enters with the same weight as each structure that has a centre: (12, 22, -4) /
    // 3.
    expectCentre(approximateCenter(collection), (a + b + Eigen::Vector3d(2, 2, 2)) / 3);

    EXPECT_FALSE(approximateCenter(GenericASC()).has_value());
}
