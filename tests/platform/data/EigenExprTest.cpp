/*
 * Checks vertex expressions that are read from point lists and matrix columns and written into the
 * columns of a matrix. Operators combine the sources into an expression, and the assignment to
 * matrixColumns fills the target and resizes it to the number of points. A 4x4 matrix on the left
 * acts on homogeneous points, including the division by w.
 */
#include "platform/data/BinaryOpExpr.h"
#include "platform/data/EigenExpr.h"
#include "platform/data/MatMulExpr.h"
#include "platform/data/VectorExpr.h"

#include <gtest/gtest.h>

using namespace Revududu;

namespace
{
const std::vector<Eigen::Vector3d> points = {{1, 2, 3}, {-4, 0, 8}, {0.5, -0.5, 2}};
}

TEST(EigenExprTest, PointListIntoColumns)
{
    Eigen::Matrix3Xd out;
    matrixColumns(out) = pointList(points);
    ASSERT_EQ(out.cols(), 3);
    for (int i = 0; i < 3; ++i)
        EXPECT_EQ(out.col(i), points[std::size_t(i)]);

    const std::vector<Eigen::Vector3d> none;
    // An empty source shrinks the target from three columns to none.
    matrixColumns(out) = pointList(none);
    EXPECT_EQ(out.cols(), 0);
}

// The matrix acts projectively: a last row (0, 0, 0, 2) halves every coordinate.
TEST(EigenExprTest, MatrixActsProjectivelyBeforeTheDisplacementIsAdded)
{
    Eigen::Matrix4d halving = Eigen::Matrix4d::Identity();
    halving(3, 3) = 2;
    Eigen::Matrix4d perspective = Eigen::Matrix4d::Identity();
    perspective(3, 2) = 1;    // w' = z + 1
    perspective(0, 3) = 1;
    const std::vector<Eigen::Vector3d> d(3, Eigen::Vector3d(0, 0, 10));

    Eigen::Matrix3Xd out;
    matrixColumns(out) = halving * pointList(points);
    for (int i = 0; i < 3; ++i)
        EXPECT_EQ(out.col(i), points[std::size_t(i)] / 2);

    // For (1, 2, 3), w' is 4, so the transformed point is (0.5, 0.5, 0.75); the displacement comes
    // after the division and gives (0.5, 0.5, 10.75).
    matrixColumns(out) = perspective * pointList(points) + pointList(d);
    for (int i = 0; i < 3; ++i)
    {
        const Eigen::Vector3d p = points[std::size_t(i)];
        const Eigen::Vector3d expected = Eigen::Vector3d(p.x() + 1, p.y(), p.z()) / (p.z() + 1) + d[std::size_t(i)];
        EXPECT_LT((out.col(i) - expected).norm(), 1e-12);
    }
}

TEST(EigenExprTest, ColumnsCanBeTransformedInPlace)
{
    Eigen::Matrix3Xd m(3, 3);
    for (int i = 0; i < 3; ++i)
        m.col(i) = points[std::size_t(i)];
    Eigen::Matrix4d shift = Eigen::Matrix4d::Identity();
    shift.topRightCorner<3, 1>() = Eigen::Vector3d(1, 1, 1);
    // Source and target are the same matrix; a result column needs just the column it replaces.
    matrixColumns(m) = shift * matrixColumns(std::as_const(m));
    for (int i = 0; i < 3; ++i)
        EXPECT_EQ(m.col(i), points[std::size_t(i)] + Eigen::Vector3d::Ones());

    Eigen::Matrix3Xd copy;
    matrixColumns(copy) = matrixColumns(m);
    EXPECT_EQ(copy, m);
}
