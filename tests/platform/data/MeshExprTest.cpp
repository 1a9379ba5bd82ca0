/*
 * Checks vertex expressions with a mesh as source or target. meshVertices reads and writes
 * coordinates in the mesh's local frame, while meshWorldVertices goes through its matrix to world
 * when read and back into the local frame when assigned. An assignment stores the whole result
 * with one change announcement, or is refused with a logged error if lengths do not match.
 * Expected positions are worked out with plain Eigen and compared within a tolerance, wider where
 * the result passed through the mesh's float storage.
 */
#include "platform/data/BinaryOpExpr.h"
#include "platform/data/EigenExpr.h"
#include "platform/data/MatMulExpr.h"
#include "platform/data/MeshExpr.h"
#include "platform/data/VectorExpr.h"
#include "platform/core/ScopedLogCapture.h"
#include "platform/data/Mesh.h"

#include <gtest/gtest.h>

#include <Eigen/Geometry>

using namespace Revududu;

namespace
{
Eigen::Matrix4d similarity(double degrees, double scale, const Eigen::Vector3d& translation)
{
    // Factors apply from right to left: scale, then rotate about the axis (1, 2, 2), then
    // translate.
    Eigen::Affine3d a = Eigen::Translation3d(translation) *
                        Eigen::AngleAxisd(degrees * M_PI / 180, Eigen::Vector3d(1, 2, 2).normalized()) *
                        Eigen::Scaling(scale);
    return a.matrix();
}

// Four vertices in a mesh whose local frame is rotated, scaled and moved against world.
struct MovedMesh : ::testing::Test
{
    Mesh mesh;
    Eigen::Matrix4d toWorld = similarity(30, 2.0, {10, -5, 3});
    int changes = 0;

    MovedMesh()
    {
        for (const Eigen::Vector3d& p : {Eigen::Vector3d(0, 0, 0), Eigen::Vector3d(1, 0, 0), Eigen::Vector3d(0, 2, 0),
                                         Eigen::Vector3d(0.5, 0.25, -4)})
            mesh.addVertex(p);
        mesh.setMatrixToWorld(toWorld);
        // Connected after the set-up, so changes starts at 0 for the tests.
        mesh.signalDataChanged.connect([this] { ++changes; });
    }

    // The expected world position, computed without the vertex expressions under test.
    Eigen::Vector3d world(int i) const { return (Eigen::Affine3d(toWorld) * mesh.vertex(i)).eval(); }
    std::vector<Eigen::Vector3d> stored() const
    {
        std::vector<Eigen::Vector3d> v;
        for (int i = 0; i < mesh.numberOfVertices(); ++i)
            v.push_back(mesh.vertex(i));
        return v;
    }
};

void expectNear(const Eigen::Vector3d& actual, const Eigen::Vector3d& expected, double tolerance)
{
    EXPECT_LT((actual - expected).norm(), tolerance) << actual.transpose() << " vs " << expected.transpose();
}
}    // namespace

TEST_F(MovedMesh, WorldVerticesGoThroughTheMatrixToWorld)
{
    Eigen::Matrix3Xd out;
    const std::vector<Eigen::Vector3d> zero(4, Eigen::Vector3d::Zero());
    // The identity and the zero displacements change no value but send the vertices through the
    // product and the sum.
    matrixColumns(out) = Eigen::Matrix4d::Identity() * meshWorldVertices(mesh) + pointList(zero);
    ASSERT_EQ(out.cols(), 4);
    for (int i = 0; i < 4; ++i)
        expectNear(out.col(i), world(i), 1e-12);

    matrixColumns(out) = meshVertices(std::as_const(mesh));
    for (int i = 0; i < 4; ++i)
        EXPECT_EQ(out.col(i), mesh.vertex(i));
}

TEST_F(MovedMesh, TransformedWorldVerticesPlusDisplacementsIntoAMatrix)
{
    const Eigen::Matrix4d m = similarity(-50, 0.5, {1, 2, 3});
    const std::vector<Eigen::Vector3d> d = {{1, 0, 0}, {0, 1, 0}, {0, 0, 1}, {-1, -1, -1}};
    // A 7 x 7 start shows that the assignment resizes the target to 3 x 4.
    Eigen::MatrixXd out(7, 7);
    matrixColumns(out) = m * meshWorldVertices(mesh) + pointList(d);
    ASSERT_EQ(out.rows(), 3);
    ASSERT_EQ(out.cols(), 4);
    for (int i = 0; i < 4; ++i)
        expectNear(out.col(i), Eigen::Affine3d(m) * world(i) + d[std::size_t(i)], 1e-12);
}

TEST_F(MovedMesh, StoredTargetTakesTheTransformedSumAsItIs)
{
    const Mesh source = mesh;
    const Eigen::Matrix4d m = similarity(90, 1.0, {0, 0, 1});
    const std::vector<Eigen::Vector3d> d = {{1, 0, 0}, {0, 1, 0}, {0, 0, 1}, {0, 0, 0}};
    Mesh target = mesh;
    target.setMatrixToWorld(Eigen::Matrix4d::Identity() * 3);
    // The displacement is inside the brackets, so m turns it too, unlike in the test above. The
    // target's own matrix plays no part, because meshVertices stores the result as local
    // coordinates.
    meshVertices(target) = m * (meshWorldVertices(source) + pointList(d));
    for (int i = 0; i < 4; ++i)
        expectNear(target.vertex(i), Eigen::Affine3d(m) * (world(i) + d[std::size_t(i)]), 1e-5);
}

// The identity applied in place leaves the mesh where it is (up to float storage), with one
// change announcement for the whole assignment.
TEST_F(MovedMesh, WorldTargetInPlace)
{
    const std::vector<Eigen::Vector3d> before = stored();
    meshWorldVertices(mesh) = Eigen::Matrix4d::Identity() * meshWorldVertices(mesh);
    EXPECT_EQ(changes, 1);
    for (int i = 0; i < 4; ++i)
        expectNear(mesh.vertex(i), before[std::size_t(i)], 1e-5);

    // A world-space move of the vertices is stored back in the mesh's local frame.
    const Eigen::Matrix4d shift = Eigen::Affine3d(Eigen::Translation3d(4, 0, 0)).matrix();
    const Mesh original = mesh;
    // toWorld scales by 2, so the world move of length 4 becomes a local move of length 2, turned
    // back by the rotation; the mesh's matrix stays as it was.
    meshWorldVertices(mesh) = shift * meshWorldVertices(mesh);
    EXPECT_EQ(changes, 2);
    EXPECT_EQ(mesh.matrixToWorld(), toWorld);
    for (int i = 0; i < 4; ++i)
        expectNear(Eigen::Affine3d(toWorld) * mesh.vertex(i),
                   Eigen::Affine3d(toWorld) * original.vertex(i) + Eigen::Vector3d(4, 0, 0), 1e-5);
}

TEST_F(MovedMesh, MismatchedLengthsChangeNothing)
{
    const std::vector<Eigen::Vector3d> three(3, Eigen::Vector3d::Ones());
    const std::vector<Eigen::Vector3d> before = stored();
    ScopedLogCapture log;
    meshVertices(mesh) = meshWorldVertices(mesh) + pointList(three);
    // This expression is consistent in itself, but its 3 points do not fit the 4 vertices, which
    // gives the second message.
    meshVertices(mesh) = pointList(three);
    EXPECT_EQ(stored(), before);
    EXPECT_EQ(changes, 0);

    // Two columns fit neither 4 nor 3 points, so a resize before the length check would show.
    Eigen::Matrix3Xd out = Eigen::Matrix3Xd::Constant(3, 2, 7.0);
    matrixColumns(out) = meshWorldVertices(mesh) + pointList(three);
    EXPECT_EQ(out, Eigen::Matrix3Xd::Constant(3, 2, 7.0));

    const auto errors = log.messages(4);
    ASSERT_EQ(errors.size(), 3u);
    EXPECT_EQ(errors[0].text, "Cannot assign a vertex expression whose operands differ in length");
    EXPECT_EQ(errors[1].text, "Cannot assign a vertex expression of 3 elements to a mesh of 4 vertices");
    EXPECT_EQ(errors[2].text, "Cannot assign a vertex expression whose operands differ in length");
}
