/*
 * Exercises fitting a deformation between two sets of corresponding points and applying it to
 * meshes, point clouds, graphs, splines and bare poses. A deformation has a similarity and, where
 * that does not suffice, one displacement per point, which is added before the similarity acts.
 * The fitting tests go from point lists or whole objects to a deformation and back to the target
 * points. The others fix how a similarity is divided between pose and local coordinates, when an
 * application is refused, and what composition changes.
 */
#include "model/AnatomicalStructurePointwiseDeformation.h"

#include "model/ApplyPointwiseDeformation.h"
#include "platform/data/Graph.h"
#include "platform/data/Mesh.h"
#include "platform/data/PointCloud.h"
#include "platform/data/Spline.h"
#include "tests/support/ScaledIso3Expectations.h"
#include "tests/support/PointExpectations.h"

#include <gtest/gtest.h>

#include <Eigen/Geometry>

#include <functional>

using namespace Revududu;
using Revududu::Testing::expectSameFields;
using Revududu::Testing::rotationAbout;
using Points = std::vector<Eigen::Vector3d>;
using Revududu::Testing::expectPointsNear;

namespace
{
// The five points are not coplanar, so they determine rotation and scale uniquely. Several tests
// index into this list, and its order defines which points correspond.
const Points source = {{0, 0, 0}, {10, 0, 0}, {0, 10, 0}, {0, 0, 10}, {4, 5, 6}};
// The arguments are centre, rotation, translation and scale. The centre is optional, and passing
// std::nullopt selects the behaviour without one.
const ScaledIso3 similarity({1, 2, 3}, rotationAbout({1, 1, 0}, 0.7), {5, -3, 2}, 1.3);

Points mapped(const ScaledIso3& t, const Points& points)
{
    Points out;
    for (const Eigen::Vector3d& p : points)
        out.push_back(t * p);
    return out;
}

Eigen::Matrix4d rotatedPose(const Eigen::Vector3d& axis, double angle, const Eigen::Vector3d& translation, double scale = 1.0)
{
    Eigen::Matrix4d m = Eigen::Matrix4d::Identity();
    // The scale multiplies the rotation block only, so the translation column is the world
    // position of the local origin whatever the scale is.
    m.topLeftCorner<3, 3>() = scale * rotationAbout(axis, angle);
    m.topRightCorner<3, 1>() = translation;
    return m;
}

// Recomputes by hand what a deformation does to points, independently of applyDeformation. The
// displacement is added in source coordinates and the similarity maps the sum, so displacements
// are rotated and scaled along with the points.
Points applied(const AnatomicalStructurePointwiseDeformation& d, const Points& points)
{
    Points out;
    for (std::size_t i = 0; i < points.size(); ++i)
        out.push_back(d.linearPart * Eigen::Vector3d(points[i] + (d.displacements ? (*d.displacements)[i]
                                                                                   : Eigen::Vector3d::Zero())));
    return out;
}

void expectIdentityWithoutCentre(const AnatomicalStructurePointwiseDeformation& d)
{
    // A tolerance of 0.0 demands the exact default fields, not merely a mapping that acts like the
    // identity.
    expectSameFields(d.linearPart, ScaledIso3(), 0.0);
    EXPECT_FALSE(d.displacements);
}
}    // namespace

TEST(AnatomicalStructurePointwiseDeformationTest, FitsFromPointLists)
{
    Points bent = mapped(similarity, source);
    // The offset is twice the 1e-5 limit, which leaves room for the fit to absorb a part of it and
    // still keep a residual above the limit.
    bent[4] += Eigen::Vector3d(0, 0, 2e-5);
    Points scaled = source;
    for (Eigen::Vector3d& p : scaled)
        p *= 2.0;
    // Target comes before source, in the same order as the constructor arguments. Swapping them
    // would fit the inverse mapping.
    struct Case
    {
        const char* name;
        Points target;
        Points source;
        bool rigid;
        std::function<void(const AnatomicalStructurePointwiseDeformation&)> check;
    };
    const Case cases[] = {
        {"an exact similarity gives no displacements", mapped(similarity, source), source, false,
         [](const auto& d) {
             EXPECT_FALSE(d.displacements);
             EXPECT_NEAR(d.linearPart.scale, 1.3, 1e-12);
         }},
        {"one pair gives the translation", {{3, 4, 5}}, {{1, 1, 1}}, false,
         [](const auto& d) {
             EXPECT_FALSE(d.displacements);
             EXPECT_LT((d.linearPart * Eigen::Vector3d(1, 1, 1) - Eigen::Vector3d(3, 4, 5)).norm(), 1e-12);
         }},
        {"rigid keeps scale 1 and puts the scaling into the displacements", scaled, source, true,
         [](const auto& d) {
             EXPECT_EQ(d.linearPart.scale, 1.0);
             ASSERT_TRUE(d.displacements);
             // Doubling moves the centroid from (2.8, 3, 3.2) to (5.6, 6, 6.4). A rigid fit that
             // aligns the centroids without rotation leaves (7.2, -3, -3.2) for the second point,
             // about 8.4 long, so the bound of 1.0 is passed by a wide margin.
             EXPECT_GT((*d.displacements)[1].norm(), 1.0);
         }},
        {"one residual above 1e-5 stores all displacements", bent, source, false,
         [](const auto& d) {
             ASSERT_TRUE(d.displacements);
             // Displacements are kept for all points or for none, so the four unbent points have
             // theirs too.
             EXPECT_EQ(d.displacements->size(), source.size());
         }},
        {"an empty target gives the identity", {}, source, false, expectIdentityWithoutCentre},
        {"unequal lists give the identity", mapped(similarity, source), {source[0], source[1]}, false,
         expectIdentityWithoutCentre},
    };
    for (const Case& c : cases)
    {
        SCOPED_TRACE(c.name);
        const AnatomicalStructurePointwiseDeformation d(c.target, c.source, c.rigid);
        c.check(d);
        // Empty or unequal lists have no correspondence to reproduce and are left out here. With
        // displacements the target must be hit almost exactly; without them, residuals up to 1e-5
        // may have been dropped, so the tolerance is that limit.
        if (!c.target.empty() && c.target.size() == c.source.size())
            expectPointsNear(applied(d, c.source), c.target, d.displacements ? 1e-9 : 1e-5);
    }
}

TEST(AnatomicalStructurePointwiseDeformationTest, AppliedToTheSourceObjectItReproducesTheTarget)
{
    // The source pose carries a scale of 1.5 and the target pose none, so a fit that ignored the
    // poses or took them for rigid would miss the expected world points.
    const Eigen::Matrix4d sourcePose = rotatedPose({0, 1, 1}, 0.4, {-2, 7, 1}, 1.5);
    const Eigen::Matrix4d targetPose = rotatedPose({1, 0, 0}, -1.1, {20, 0, -5});
    Points targetLocal = mapped(similarity, source);
    targetLocal[2] += Eigen::Vector3d(0.5, -0.25, 1);    // not a similarity: displacements are needed
    auto world = [](const Eigen::Matrix4d& m, const Points& local) {
        Points out;
        for (const Eigen::Vector3d& p : local)
            out.push_back((m * p.homogeneous()).head<3>());
        return out;
    };
    // Results are compared in world coordinates because a deformation may change both the pose and
    // the local points; only their product is fixed.
    const Points expected = world(targetPose, targetLocal);

    for (bool rigid : {false, true})
    {
        SCOPED_TRACE(rigid ? "rigid" : "with scaling");
        Mesh sourceMesh, targetMesh;
        PointCloud sourceCloud(source), targetCloud(targetLocal);
        Graph sourceGraph, targetGraph;
        for (std::size_t i = 0; i < source.size(); ++i)
        {
            sourceMesh.addVertex(source[i]);
            targetMesh.addVertex(targetLocal[i]);
            sourceGraph.addNode({source[i], 1.0, {}, {}});
            targetGraph.addNode({targetLocal[i], 1.0, {}, {}});
        }
        // Only the source mesh gets a face. The fit needs matching vertices, not matching
        // topology.
        sourceMesh.addFace({0, 1, 2});
        for (Data* d : std::initializer_list<Data*>{&sourceMesh, &sourceCloud, &sourceGraph})
            d->setMatrixToWorld(sourcePose);
        for (Data* d : std::initializer_list<Data*>{&targetMesh, &targetCloud, &targetGraph})
            d->setMatrixToWorld(targetPose);

        {
            const AnatomicalStructurePointwiseDeformation d(targetMesh, sourceMesh, rigid);
            // Starting from a copy gives the output object the same number of points as the
            // source, without which applyDeformation returns false. The same holds for the cloud
            // and the graph below.
            Mesh moved(sourceMesh);
            ASSERT_TRUE(applyDeformation(sourceMesh, d, moved));
            Points local;
            for (int i = 0; i < moved.numberOfVertices(); ++i)
                local.push_back(moved.vertex(i));
            expectPointsNear(world(moved.matrixToWorld(), local), expected, 1e-4);    // float vertices
        }
        {
            const AnatomicalStructurePointwiseDeformation d(targetCloud, sourceCloud, rigid);
            PointCloud moved(sourceCloud);
            ASSERT_TRUE(applyDeformation(sourceCloud, d, moved));
            expectPointsNear(world(moved.matrixToWorld(), moved.points()), expected, 1e-9);
        }
        {
            const AnatomicalStructurePointwiseDeformation d(targetGraph, sourceGraph, rigid);
            Graph moved(sourceGraph);
            ASSERT_TRUE(applyDeformation(sourceGraph, d, moved));
            Points local;
            moved.forEachNode([&](int, const Graph::NodeInfo& n) { local.push_back(n.position); });
            expectPointsNear(world(moved.matrixToWorld(), local), expected, 1e-9);
        }
    }
}

TEST(AnatomicalStructurePointwiseDeformationTest, SplinesFollowTheirStoredPoints)
{
    const Spline sourceSpline(source);
    const Spline targetSpline(mapped(similarity, source));
    const AnatomicalStructurePointwiseDeformation d(targetSpline, sourceSpline, false);
    Spline moved(sourceSpline);
    ASSERT_TRUE(applyDeformation(sourceSpline, d, moved));
    // An exact similarity is stored without displacements, so the points are compared with the
    // looser 1e-5 bound.
    expectPointsNear(moved.getPoints(), targetSpline.getPoints(), 1e-5);

    // Despite its name this spline holds one point. Source and output therefore have 0 and 1
    // points and the call is refused, whereas two empty splines match and count as success.
    Spline emptyTarget({{1, 1, 1}});
    const Spline empty;
    EXPECT_FALSE(applyDeformation(empty, d, emptyTarget));
    Spline alsoEmpty;
    EXPECT_TRUE(applyDeformation(empty, d, alsoEmpty));
    EXPECT_TRUE(alsoEmpty.getPoints().empty());
}

TEST(AnatomicalStructurePointwiseDeformationTest, ACentredScaleScalesLocalCoordinatesNotThePose)
{
    Mesh mesh;
    mesh.addVertex({0, 0, 0});
    mesh.addVertex({1, 0, 0});
    mesh.addVertex({0, 1, 0});
    mesh.addFace({0, 1, 2});
    mesh.setMatrixToWorld(rotatedPose({0, 0, 1}, 0.3, {4, 0, 0}));
    // The centre (4, 0, 0) is the world position of the mesh origin, so the scaling acts about the
    // local origin.
    const AnatomicalStructurePointwiseDeformation grow(ScaledIso3({4, 0, 0}, rotationAbout({0, 0, 1}, 0.5), {1, 1, 1}, 2.5),
                                                      std::nullopt);
    Mesh moved(mesh);
    ASSERT_TRUE(applyDeformation(mesh, grow, moved));
    const Eigen::Matrix3d axes = moved.matrixToWorld().topLeftCorner<3, 3>();
    // Had the factor 2.5 entered the pose, this product would be 6.25 times the identity. The edge
    // length checked next shows that the factor went into the vertices instead.
    EXPECT_LT((axes.transpose() * axes - Eigen::Matrix3d::Identity()).norm(), 1e-12) << "the pose takes no scale";
    EXPECT_NEAR((moved.vertex(1) - moved.vertex(0)).norm(), 2.5, 1e-6);
    ASSERT_TRUE(moved.hasFaceNormals());
    ASSERT_TRUE(moved.hasVertexNormals());
    // The vertices run counterclockwise in the local xy plane, so the normal is (1, 0, 0) x (0, 1,
    // 0) = (0, 0, 1). Uniform scaling keeps that direction, and the normals must still have unit
    // length.
    EXPECT_LT((moved.faceNormal(0) - Eigen::Vector3d::UnitZ()).norm(), 1e-6);
    EXPECT_LT((moved.vertexNormal(2) - Eigen::Vector3d::UnitZ()).norm(), 1e-6);
}

TEST(AnatomicalStructurePointwiseDeformationTest, PosesMoveByTheSimilarity)
{
    const Eigen::Matrix4d p = rotatedPose({1, 2, 3}, 0.8, {3, -1, 2});
    const ScaledIso3 noCentre(std::nullopt);
    ScaledIso3 shift = noCentre;
    shift.rotation = rotationAbout({0, 0, 1}, 1.0);    // not used without a centre
    shift.scale = 3.0;
    shift.translation = {1, 2, 3};
    Eigen::Matrix4d expected = p;
    // Without a centre only the translation counts: the origin goes from (3, -1, 2) to (4, 1, 5),
    // and the axes stay as they were despite the rotation and the scale of 3.
    expected.topRightCorner<3, 1>() += Eigen::Vector3d(1, 2, 3);
    EXPECT_TRUE(applyDeformation(shift, p).isApprox(expected));

    const Eigen::Matrix4d moved = applyDeformation(similarity, p);
    // With a centre the axes are rotated but do not take the scale of 1.3, while the origin is
    // mapped like any other point, scale included.
    EXPECT_TRUE((moved.topLeftCorner<3, 3>().isApprox(similarity.rotation * p.topLeftCorner<3, 3>())));
    EXPECT_TRUE((moved.topRightCorner<3, 1>().isApprox(similarity * Eigen::Vector3d(3, -1, 2))));
    EXPECT_EQ(moved.row(3), p.row(3));
}

TEST(AnatomicalStructurePointwiseDeformationTest, MismatchedObjectsAreLeftUntouched)
{
    PointCloud small({{1, 1, 1}});
    PointCloud large(source);
    const AnatomicalStructurePointwiseDeformation d(similarity, std::nullopt);
    // Five points cannot go into a cloud of one. The output must keep both its points and its
    // pose, so the sizes have to be checked before anything is written.
    EXPECT_FALSE(applyDeformation(large, d, small));
    EXPECT_EQ(small.points(), (Points{{1, 1, 1}}));
    EXPECT_EQ(small.matrixToWorld(), Eigen::Matrix4d::Identity());

    // Displacements that do not hold one vector per point are not applied.
    const AnatomicalStructurePointwiseDeformation tooFew(similarity, Points{{0, 0, 0}});
    PointCloud copy(large);
    // Here the clouds agree in size, and the single displacement for five points is what makes the
    // call fail.
    EXPECT_FALSE(applyDeformation(large, tooFew, copy));
    EXPECT_EQ(copy.points(), source);
    Mesh mesh, other;
    mesh.addVertex({0, 0, 0});
    other.addVertex({0, 0, 0});
    other.addVertex({1, 0, 0});
    EXPECT_FALSE(applyDeformation(mesh, d, other));
    EXPECT_EQ(other.vertex(1), Eigen::Vector3d(1, 0, 0));
}

TEST(AnatomicalStructurePointwiseDeformationTest, ComposingChangesOnlyTheSimilarity)
{
    const AnatomicalStructurePointwiseDeformation d(similarity, Points{{1, 0, 0}, {0, 2, 0}});
    const ScaledIso3 after({0, 0, 0}, rotationAbout({0, 1, 0}, 0.2), {1, 1, 1}, 0.5);
    const AnatomicalStructurePointwiseDeformation composed = after * d;
    // Displacements act before the similarity, so a further similarity can be multiplied onto the
    // linear part alone: after * (L * (p + v)) equals (after * L) * (p + v).
    EXPECT_EQ(composed.displacements, d.displacements);
    Testing::expectSameMapping(composed.linearPart, after * similarity);
    // The identity about a centre changes nothing on its own.
    const AnatomicalStructurePointwiseDeformation still(Eigen::Vector3d(5, 5, 5));
    for (const Eigen::Vector3d& p : source)
        EXPECT_EQ(still.linearPart * p, p);
}
