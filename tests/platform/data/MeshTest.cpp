#include "platform/data/Mesh.h"

#include <Eigen/Geometry>
#include <gtest/gtest.h>

using namespace Revududu;

namespace
{
Mesh triangle()
{
    Mesh m("tri");
    m.addVertex({0, 0, 0});
    m.addVertex({1, 0, 0});
    m.addVertex({0, 2, 0});
    m.addFace({0, 1, 2});
    return m;
}
}    // namespace

TEST(MeshTest, UpdateBracketAnnouncesOnce)
{
    Mesh m = triangle();
    int changes = 0;
    m.signalDataChanged.connect([&] { ++changes; });
    m.beginUpdate();
    for (int i = 0; i < m.numberOfVertices(); ++i)
        m.setVertex(i, m.vertex(i) * 2.0);
    EXPECT_EQ(changes, 0);
    m.endUpdate();
    EXPECT_EQ(changes, 1);
    m.setVertex(0, {1, 1, 1});
    EXPECT_EQ(changes, 2) << "an edit outside a bracket announces at once";
    m.beginUpdate();
    m.endUpdate();
    EXPECT_EQ(changes, 2) << "an empty bracket announces nothing";
}

TEST(MeshTest, CopyIsIndependentAndKeepsEverything)
{
    Mesh m = triangle();
    m.setFaceLabel(0, 7);
    m.setHalfedgeColor(2, 0, {1, 0, 0, 1});
    m.setMatrixToWorld(Eigen::Matrix4d::Identity() * 2.0);

    Mesh copy(m);
    EXPECT_EQ(copy.name(), "tri");
    EXPECT_EQ(copy.faceLabel(0), 7u);
    EXPECT_EQ(copy.halfedgeColor(2, 0), Eigen::Vector4f(1, 0, 0, 1));
    EXPECT_EQ(copy.halfedgeColor(0, 0), Eigen::Vector4f(1, 1, 1, 1));
    EXPECT_EQ(copy.matrixToWorld(), m.matrixToWorld());
    copy.setVertex(1, {5, 5, 5});
    EXPECT_EQ(m.vertex(1), Eigen::Vector3d(1, 0, 0));
}

TEST(MeshTest, BoundsAreInWorldAndFacesMustUseVertices)
{
    Mesh m = triangle();
    Eigen::Affine3d toWorld = Eigen::Translation3d(10, 0, 0) * Eigen::Scaling(2.0);
    m.setMatrixToWorld(toWorld.matrix());
    EXPECT_EQ(m.boundsLocal().max(), Eigen::Vector3d(1, 2, 0));
    EXPECT_EQ(m.bounds().min(), Eigen::Vector3d(10, 0, 0));
    EXPECT_EQ(m.bounds().max(), Eigen::Vector3d(12, 4, 0));
    EXPECT_FALSE(m.addFace({0, 1, 3}));
    EXPECT_EQ(m.numberOfFaces(), 1);
}

TEST(MeshTest, AVertexWithoutColourReadsTransparentBlack)
{
    Mesh m = triangle();
    EXPECT_EQ(m.vertexColor(0), Eigen::Vector4f::Zero());
    m.setVertexColor(1, {0.2f, 0.4f, 0.6f, 1.f});
    EXPECT_EQ(m.vertexColor(0), Eigen::Vector4f::Zero());
    EXPECT_EQ(m.vertexColor(1), Eigen::Vector4f(0.2f, 0.4f, 0.6f, 1.f));
    m.addVertex({3, 3, 3});
    EXPECT_EQ(m.vertexColor(3), Eigen::Vector4f::Zero());
}
