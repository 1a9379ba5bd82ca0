/*
 * Checks smoothMesh on a sphere with radial noise: the result has to be watertight, oriented
 * outwards and closer to the true sphere than the input, while the input mesh stays as it was. A
 * second test covers input that gives no result. Distances are measured in world space, so the
 * mesh's matrix has to be carried over.
 */
#include "imageutils/SmoothMesh.h"

#include "platform/core/ScopedLogCapture.h"
#include "platform/data/Mesh.h"
#include "tests/platform/algorithms/TestMeshes.h"

#include <gtest/gtest.h>

#include <Eigen/Geometry>

#include <cmath>
#include <random>

using namespace Revududu;
using namespace Revududu::RivizedPluginUtils;

namespace
{
constexpr double radius = 10.0;
}    // namespace

TEST(SmoothMeshTest, ANoisySphereComesBackClosedAndNearerTheSphere)
{
    // Every vertex moved along its radius by up to ±0.3 mm; the mesh placed away from the origin.
    std::unique_ptr<Mesh> noisy = Testing::icosphere(radius, 3);
    // The fixed seed gives the same noise on each run.
    std::mt19937 generator(3);
    std::uniform_real_distribution<double> noise(-0.3, 0.3);
    // Scaling about the origin moves a vertex along its radius: noise of 0.3 gives the factor 1.03
    // and a distance of 10.3. This has to use the mesh's own coordinates, where the sphere is
    // centred on the origin.
    for (int v = 0; v < noisy->numberOfVertices(); ++v)
        noisy->setVertex(v, noisy->vertex(v) * (1.0 + noise(generator) / radius));
    const Eigen::Vector3d centre(-12, 5, 40);
    Eigen::Matrix4d toWorld = Eigen::Matrix4d::Identity();
    toWorld.block<3, 1>(0, 3) = centre;
    noisy->setMatrix(toWorld);
    const Mesh before(*noisy);

    const std::unique_ptr<Mesh> smooth = smoothMesh(*noisy, 10, 0.5);
    ASSERT_TRUE(smooth);
    EXPECT_TRUE(smooth->isWatertight());
    // A positive signed volume means the faces still point outwards.
    EXPECT_GT(Testing::signedVolume(*smooth), 0.0);
    const double input = Testing::rmsDistanceFromSphere(*noisy, centre, radius);
    const double output = Testing::rmsDistanceFromSphere(*smooth, centre, radius);
    EXPECT_LT(output, input);
    RecordProperty("rms", std::to_string(input) + " -> " + std::to_string(output));

    ASSERT_EQ(noisy->numberOfVertices(), before.numberOfVertices());
    for (int v = 0; v < noisy->numberOfVertices(); ++v)
        ASSERT_EQ(noisy->vertex(v), before.vertex(v));
    EXPECT_EQ(noisy->numberOfFaces(), before.numberOfFaces());
    EXPECT_EQ(noisy->matrix(), toWorld);
}

TEST(SmoothMeshTest, NoDistanceVolumeGivesNull)
{
    ScopedLogCapture log;
    const std::unique_ptr<Mesh> sphere = Testing::icosphere(radius, 1);
    EXPECT_EQ(smoothMesh(Mesh("empty"), 10, 0.5), nullptr);
    // A zero as last argument gives null even for a proper mesh.
    EXPECT_EQ(smoothMesh(*sphere, 10, 0.0), nullptr);
}
