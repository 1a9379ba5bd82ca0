/*
 * Checks two mesh operations on flat squares whose areas can be worked out by hand: labelling and
 * splitting connected components, and sampling a surface into a point cloud. Both tests build
 * meshes with `addSquare` and place them with `scaledShift`, so results in world units differ from
 * those in the mesh's own coordinates. The component test passes the labelling on to the split and
 * then labels a split part again to compare areas.
 */
#include "platform/algorithms/MeshConnectedComponents.h"
#include "platform/algorithms/MeshToPointCloudAlgorithm.h"

#include "platform/core/ScopedLogCapture.h"
#include "platform/data/Mesh.h"
#include "platform/data/PointCloud.h"

#include <gtest/gtest.h>

#include <Eigen/Geometry>

using namespace Revududu;
using Revududu::MeshProcessing::ConnectedComponents;

namespace
{
// A square of side `side` at height z, as two triangles.
void addSquare(Mesh& mesh, double side, double z)
{
    // Each call adds four vertices of its own, so squares from separate calls are never connected.
    const int a = mesh.addVertex({0, 0, z});
    const int b = mesh.addVertex({side, 0, z});
    const int c = mesh.addVertex({side, side, z});
    const int d = mesh.addVertex({0, side, z});
    mesh.addFace({std::uint32_t(a), std::uint32_t(b), std::uint32_t(c)});
    mesh.addFace({std::uint32_t(a), std::uint32_t(c), std::uint32_t(d)});
}

// Doubles lengths, and so multiplies areas by 4, then shifts by 5 along x.
Eigen::Matrix4d scaledShift()
{
    Eigen::Matrix4d m = Eigen::Matrix4d::Identity();
    m.topLeftCorner<3, 3>() *= 2.0;
    m.topRightCorner<3, 1>() = Eigen::Vector3d(5, 0, 0);
    return m;
}
}    // namespace

TEST(MeshConnectedComponentsTest, FacesSharingAVertexFormOneComponentWithItsWorldArea)
{
    Mesh mesh("parts");
    addSquare(mesh, 2.0, 0.0);
    mesh.addVertex({50, 50, 50});    // no face: no component
    addSquare(mesh, 1.0, 10.0);
    // A triangle touching the second square in one vertex only.
    const int e = mesh.addVertex({-1, -1, 10});
    const int f = mesh.addVertex({-1, 0, 10});
    // Vertex 5 is the second square's first corner: the first square took 0 to 3 and the lone
    // vertex is 4.
    mesh.addFace({5, std::uint32_t(e), std::uint32_t(f)});
    mesh.setMatrixToWorld(scaledShift());

    const auto info = ConnectedComponents::labelConnectedComponents(mesh);
    ASSERT_EQ(info.components.size(), 2u);
    // World areas: 2 × 2 × 4 = 16 for the first square, 1 × 4 for the second and 0.5 × 4 = 2 for
    // the triangle.
    EXPECT_FLOAT_EQ(info.components[0].area, 16.0f);
    EXPECT_FLOAT_EQ(info.components[1].area, 4.0f + 2.0f);
    EXPECT_EQ(info.faceComponent, (std::vector<std::uint32_t>{0, 0, 1, 1, 1}));

    const auto parts = ConnectedComponents::splitConnectedComponents(mesh, {}, &info);
    ASSERT_EQ(parts.size(), 2u);
    EXPECT_EQ(parts[0]->numberOfVertices(), 4);
    // The shared corner is stored once: four vertices of the square plus two of the triangle.
    EXPECT_EQ(parts[1]->numberOfVertices(), 6);
    EXPECT_EQ(parts[1]->numberOfFaces(), 3);
    // Parts keep the mesh's own coordinates and carry the matrix along; in world this vertex would
    // be at (5, 0, 20).
    EXPECT_EQ(parts[1]->vertex(0), Eigen::Vector3d(0, 0, 10));
    EXPECT_EQ(parts[1]->matrixToWorld(), scaledShift());
    EXPECT_EQ(ConnectedComponents::labelConnectedComponents(*parts[1]).components[0].area, info.components[1].area);
    // Component 7 does not exist and is left out without failing. With a null labelling, the call
    // has to find the components itself.
    EXPECT_EQ(ConnectedComponents::splitConnectedComponents(mesh, {1, 7}, nullptr).size(), 1u);
    EXPECT_TRUE(ConnectedComponents::labelConnectedComponents(Mesh()).components.empty());
}

TEST(MeshToPointCloudAlgorithmTest, SamplesRoundedAreaTimesDensityWorldPointsOnTheSurfaceReproducibly)
{
    Mesh mesh("square");
    addSquare(mesh, 10.0, 3.0);
    mesh.setMatrixToWorld(scaledShift());    // 20 x 20 in world, at z = 6

    // Builds a new algorithm per call, so equal results cannot come from state kept in one object.
    auto sample = [&](int mode, double density) {
        MeshToPointCloudAlgorithm algorithm(mesh);
        algorithm.mode.setValue(mode);
        algorithm.density.setValue(density);
        algorithm.compute();
        OwningDataList output = algorithm.takeOutput();
        std::vector<Eigen::Vector3d> points;
        if (PointCloud* cloud = dynamic_cast<PointCloud*>(output[0]))
            points = cloud->takeData();
        return std::make_pair(algorithm.status(), points);
    };
    const auto [status, points] = sample(1, 0.1);
    EXPECT_EQ(status, Algorithm::Success);
    // World area 400 times density 0.1.
    ASSERT_EQ(points.size(), 40u);
    Eigen::Vector2d mean = Eigen::Vector2d::Zero();
    for (const Eigen::Vector3d& p : points)
    {
        EXPECT_DOUBLE_EQ(p.z(), 6.0);
        EXPECT_TRUE(p.x() >= 5.0 && p.x() <= 25.0 && p.y() >= 0.0 && p.y() <= 20.0);
        mean += p.head<2>() / 40.0;
    }
    // The middle of the world square is (15, 10). Because the sampling is reproducible, this check
    // does not vary from run to run.
    EXPECT_NEAR(mean.x(), 15.0, 2.0);
    EXPECT_NEAR(mean.y(), 10.0, 2.0);
    EXPECT_EQ(sample(1, 0.1).second, points);
    // 400 × 0.0011 = 0.44 rounds to no point, while 0.0013 gives 0.52 and one point.
    EXPECT_EQ(sample(1, 0.0011).second.size(), 0u);
    EXPECT_EQ(sample(1, 0.0013).second.size(), 1u);
    // Starts after the successful runs, so it holds the messages of the two failing calls only, in
    // call order.
    ScopedLogCapture log;
    EXPECT_EQ(sample(0, 0.1).first, Algorithm::Error);
    EXPECT_EQ(sample(1, -1.0).first, Algorithm::Error);
    ASSERT_EQ(log.messages(Log::Error).size(), 2u);
    EXPECT_EQ(log.messages(Log::Error)[0].text, "Unsupported sampling mode 0");
}
