#include "platform/data/Mesh.h"

#include <Eigen/Geometry>
#include <gtest/gtest.h>

#include <functional>
#include <vector>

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

namespace
{
// A tetrahedron with outward faces, plus a change made to it.
Mesh tetrahedron(const std::function<void(std::vector<Mesh::Face>&, std::vector<Eigen::Vector3d>&)>& change = {})
{
    std::vector<Eigen::Vector3d> vertices{{0, 0, 0}, {1, 0, 0}, {0, 1, 0}, {0, 0, 1}};
    std::vector<Mesh::Face> faces{{0, 2, 1}, {0, 1, 3}, {0, 3, 2}, {1, 2, 3}};
    if (change)
        change(faces, vertices);
    Mesh m;
    for (const Eigen::Vector3d& v : vertices)
        m.addVertex(v);
    for (const Mesh::Face& f : faces)
        m.addFace(f);
    return m;
}

// The tetrahedron as a triangle soup: every face with vertices of its own.
Mesh tetrahedronSoup()
{
    const Mesh closed = tetrahedron();
    Mesh soup;
    for (int f = 0; f < closed.numberOfFaces(); ++f)
    {
        Mesh::Face face{};
        for (int k = 0; k < 3; ++k)
            face[std::size_t(k)] = std::uint32_t(soup.addVertex(closed.vertex(int(closed.faceVertices(f)[std::size_t(k)]))));
        soup.addFace(face);
    }
    return soup;
}
}    // namespace

TEST(MeshTest, WatertightMeansEveryEdgeInTwoOppositeFaces)
{
    struct Case
    {
        const char* name;
        Mesh mesh;
        bool watertight;
        bool watertightByPosition;
    };
    const Case cases[] = {
        {"closed tetrahedron", tetrahedron(), true, true},
        {"one face missing", tetrahedron([](auto& faces, auto&) { faces.pop_back(); }), false, false},
        {"one face turned", tetrahedron([](auto& faces, auto&) { std::swap(faces[3][1], faces[3][2]); }), false, false},
        {"one face twice",
         tetrahedron([](auto& faces, auto&) { faces.push_back(faces[0]); }), false, false},
        {"an edge in four faces",
         tetrahedron([](auto& faces, auto& vertices) {
             // A second tetrahedron glued to the first along edge 1–2 only.
             vertices.push_back({1, 1, 1});
             vertices.push_back({2, 2, 0});
             faces.push_back({1, 4, 2});
             faces.push_back({2, 4, 5});
             faces.push_back({1, 5, 4});
             faces.push_back({1, 2, 5});
         }),
         false, false},
        {"a face with a repeated vertex", tetrahedron([](auto& faces, auto&) { faces.push_back({0, 0, 1}); }), false,
         false},
        {"triangle soup", tetrahedronSoup(), false, true},
        {"no faces", Mesh(), false, false},
    };
    for (const Case& test : cases)
    {
        EXPECT_EQ(test.mesh.isWatertight(false), test.watertight) << test.name;
        EXPECT_EQ(test.mesh.isWatertight(true), test.watertightByPosition) << test.name;
    }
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
