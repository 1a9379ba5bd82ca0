/*
 * Checks that TransformHelpers converts values between world and the frame of an owner given by
 * its matrix to world. Points, planes, splines and object matrices are taken to local and back, or
 * compared with a result worked out by hand. Several tests repeat this for the matrices of
 * affineOwnerMatrices(), because scaling and shear reveal mistakes that a rigid matrix hides. A
 * null matrix means that local and world are the same frame.
 */
#include "model/TransformHelpers.h"

#include "model/DependentKeypoint.h"
#include "platform/data/Data.h"
#include "platform/data/Spline.h"
#include "tests/support/ScaledIso3Expectations.h"
#include "tests/support/HomogeneousMatrices.h"

#include <gtest/gtest.h>

using namespace Revududu;
using Revududu::Testing::rotationAbout;
using Revududu::Testing::pose;
using Revududu::Testing::translation;

namespace
{
// A data object placed in world by its matrix, standing in for a mesh, point cloud or graph.
class PlacedData : public Data
{
public:
    DataKind kind() const override { return DataKind::Any; }
};

// Invertible owner matrices with last row (0, 0, 0, 1): rigid, scaled and sheared.
std::vector<Eigen::Matrix4d> affineOwnerMatrices()
{
    Eigen::Matrix3d shear = Eigen::Matrix3d::Identity();
    shear(0, 1) = 0.4;
    shear(2, 0) = -1.2;
    // The last matrix combines shear with the unequal scales 1, 3 and 0.5. Its determinant is 1.5,
    // so it can be inverted, but its inverse is not its transpose.
    return {Eigen::Matrix4d::Identity(), translation({10, 0, 0}),
            pose(rotationAbout({1, 2, 3}, 0.9), {-4, 5, 2}), pose(2.5 * rotationAbout({0, 1, 0}, -1.3), {1, 1, 7}),
            pose(shear * Eigen::Vector3d(1, 3, 0.5).asDiagonal(), {0, -6, 3})};
}
}    // namespace

TEST(TransformHelpersTest, PointsAndPlanesConvertBetweenFrames)
{
    const Eigen::Matrix4d shift = translation({10, 0, 0});
    const Eigen::Matrix4d planeShift = translation({2, 0, 0});
    Eigen::Vector3d point;
    TransformHelpers::worldToLocal(Eigen::Vector3d(1, 2, 3), &shift, point);
    EXPECT_EQ(point, Eigen::Vector3d(-9, 2, 3));
    // The same variable is input and output, so the conversion must not read coordinates it has
    // already overwritten.
    TransformHelpers::localToWorld(point, &shift, point);
    EXPECT_EQ(point, Eigen::Vector3d(1, 2, 3));

    // The plane x = 5 lies at x = 3 in a frame shifted by 2 along x.
    Eigen::Vector4d plane;
    TransformHelpers::worldToLocal(Eigen::Vector4d(1, 0, 0, -5), &planeShift, plane);
    EXPECT_EQ(plane, Eigen::Vector4d(1, 0, 0, -3));
    // Only the offset changes under a shift: going to local gave 1 * 2 - 5 = -3, and coming back
    // gives -3 - 2 = -5.
    TransformHelpers::localToWorld(plane, &planeShift, plane);
    EXPECT_EQ(plane, Eigen::Vector4d(1, 0, 0, -5));
}

// A point on a plane must stay on it when both are converted. Under shear or unequal scaling this
// fails if the normal is transformed as a direction between points is.
TEST(TransformHelpersTest, APlaneKeepsItsPointsInEitherFrame)
{
    const Eigen::Vector4d worldPlane(0.6, -0.8, 0.0, 2.0);
    // Lies on the plane, since 0.6 * 0 - 0.8 * 2.5 + 0 * 11 + 2 = 0.
    const Eigen::Vector3d onPlane(0.0, 2.5, 11.0);
    for (const Eigen::Matrix4d& m : affineOwnerMatrices())
    {
        Eigen::Vector4d localPlane;
        Eigen::Vector3d localPoint;
        TransformHelpers::worldToLocal(worldPlane, &m, localPlane);
        TransformHelpers::worldToLocal(onPlane, &m, localPoint);
        EXPECT_NEAR(localPlane.dot(localPoint.homogeneous()), 0.0, 1e-9);
    }
}

TEST(TransformHelpersTest, ANullMatrixCopiesEveryValue)
{
    Eigen::Vector3d point;
    TransformHelpers::worldToLocal(Eigen::Vector3d(1, 2, 3), nullptr, point);
    EXPECT_EQ(point, Eigen::Vector3d(1, 2, 3));
    TransformHelpers::localToWorld(Eigen::Vector3d(4, 5, 6), nullptr, point);
    EXPECT_EQ(point, Eigen::Vector3d(4, 5, 6));

    Eigen::Vector4d plane;
    TransformHelpers::worldToLocal(Eigen::Vector4d(1, 2, 3, 4), nullptr, plane);
    EXPECT_EQ(plane, Eigen::Vector4d(1, 2, 3, 4));
    TransformHelpers::localToWorld(Eigen::Vector4d(5, 6, 7, 8), nullptr, plane);
    EXPECT_EQ(plane, Eigen::Vector4d(5, 6, 7, 8));

    const Spline spline({{1, 2, 3}, {4, 5, 6}});
    Spline out;
    TransformHelpers::worldToLocal(spline, nullptr, out);
    EXPECT_EQ(out.getPoints(), spline.getPoints());

    PlacedData mesh;
    mesh.setMatrixToWorld(translation({0, 0, 7}));
    Eigen::Matrix4d local;
    // Without an owner, the local matrix of an object is its own matrix to world.
    TransformHelpers::worldToLocal(mesh, nullptr, local);
    EXPECT_EQ(local, mesh.matrixToWorld());
}

TEST(TransformHelpersTest, RoundTripsGiveTheValueBack)
{
    const Eigen::Vector3d point(3, -7, 12);
    const Eigen::Vector4d plane(0.2, 0.3, -0.9, 4.0);
    const Spline spline({{1, 0, 0}, {0, 5, -2}, {8, 8, 8}});
    for (const Eigen::Matrix4d& m : affineOwnerMatrices())
    {
        SCOPED_TRACE(testing::Message() << "\n" << m);
        Eigen::Vector3d p;
        TransformHelpers::worldToLocal(point, &m, p);
        // Compares with the inverse worked out here, because a round trip alone would also succeed
        // if the two directions were swapped.
        EXPECT_LT((p - (m.inverse() * point.homogeneous()).head<3>()).norm(), 1e-12);
        TransformHelpers::localToWorld(p, &m, p);
        EXPECT_LT((p - point).norm(), 1e-9);

        Eigen::Vector4d q;
        TransformHelpers::worldToLocal(plane, &m, q);
        TransformHelpers::localToWorld(q, &m, q);
        // Compares the four coefficients and not just the plane they describe, so a result scaled
        // by some factor would fail.
        EXPECT_LT((q - plane).norm(), 1e-9);

        Spline local;
        Spline world;
        TransformHelpers::worldToLocal(spline, &m, local);
        TransformHelpers::localToWorld(local, &m, world);
        // The loop below indexes both lists by the source's size, so a different size has to end
        // the test first.
        ASSERT_EQ(world.getPoints().size(), spline.getPoints().size());
        for (std::size_t i = 0; i < spline.getPoints().size(); ++i)
            EXPECT_LT((world.getPoints()[i] - spline.getPoints()[i]).norm(), 1e-9);
    }
}

// The output spline is reused: its old point disappears, while its closed flag stays as the caller
// set it. The shift of 2 along z takes (1, 1, 1) to (1, 1, -1).
TEST(TransformHelpersTest, SplineConversionReplacesOnlyThePoints)
{
    const Eigen::Matrix4d shift = translation({0, 0, 2});
    Spline out({{9, 9, 9}}, true);
    TransformHelpers::worldToLocal(Spline({{1, 1, 1}, {2, 2, 2}}), &shift, out);
    EXPECT_EQ(out.getPoints(), (std::vector<Eigen::Vector3d>{{1, 1, -1}, {2, 2, 0}}));
    EXPECT_TRUE(out.isClosed());

    // An empty source has to clear the output, not leave the earlier points in it.
    TransformHelpers::localToWorld(Spline(), &shift, out);
    EXPECT_TRUE(out.getPoints().empty());
}

TEST(TransformHelpersTest, ObjectMatricesAreExpressedRelativeToTheOwner)
{
    PlacedData mesh;
    mesh.setMatrixToWorld(translation({0, 0, 7}));
    const Eigen::Matrix4d structure = translation({0, 0, 2});
    Eigen::Matrix4d local;
    TransformHelpers::worldToLocal(mesh, &structure, local);
    // The object lies at z = 7 and its owner at z = 2, so relative to the owner it lies at 7 - 2 =
    // 5.
    EXPECT_EQ(local, translation({0, 0, 5}));

    for (const Eigen::Matrix4d& m : affineOwnerMatrices())
    {
        const Eigen::Matrix4d objectToWorld = pose(rotationAbout({0, 0, 1}, 0.3), {1, 2, 3});
        TransformHelpers::worldToLocal(objectToWorld, &m, local);
        // The rule that defines the local matrix: owner matrix times local matrix gives the
        // object's matrix to world.
        EXPECT_TRUE((m * local).isApprox(objectToWorld, 1e-12));
    }
}

TEST(TransformHelpersTest, ADependentKeypointIsLeftAsItWas)
{
    DependentKeypoint source;
    source.addOrSetPoint("L1", DependentKeypoint::DataType::Mesh, "m", 3, 0.5);
    source.setOffset(Eigen::Vector3d(1, 2, 3));
    for (const Eigen::Matrix4d& m : affineOwnerMatrices())
    {
        DependentKeypoint out;
        // Filled with other values than the source, so that copying anything from the source would
        // show in the map or the offset.
        out.addOrSetPoint("", DependentKeypoint::DataType::Keypoint, "k", 0, 1);
        out.setOffset(Eigen::Vector3d(4, 5, 6));
        const DependentKeypoint before = out;
        TransformHelpers::worldToLocal(source, &m, out);
        TransformHelpers::localToWorld(source, &m, out);
        EXPECT_EQ(out.map(), before.map());
        EXPECT_EQ(out.offset(), before.offset());
    }
}
