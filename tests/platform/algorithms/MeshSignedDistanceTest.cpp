#include "platform/algorithms/MeshSignedDistance.h"

#include "platform/algorithms/MeshSurfaceSearch.h"
#include "tests/platform/algorithms/TestMeshes.h"

#include <Eigen/Geometry>
#include <gtest/gtest.h>

#include <cmath>
#include <limits>
#include <numbers>
#include <random>
#include <vector>

using namespace Revududu;

namespace
{
// A closed, star-shaped polyhedron triangulated very unevenly: a coarse sphere with its
// corners moved in and out, whose faces are then split again and again at random points of
// their own plane. Large faces and thin slivers a hundredth of their size lie side by side.
std::unique_ptr<Mesh> unevenlyTriangulatedBall(unsigned seed)
{
    const std::unique_ptr<Mesh> coarse = Testing::icosphere(25.0, 1);
    std::mt19937 random(seed);
    std::uniform_real_distribution<double> radial(0.85, 1.15);
    std::uniform_real_distribution<double> unit(0.0, 1.0);
    std::vector<Eigen::Vector3d> vertices;
    for (int i = 0; i < coarse->numberOfVertices(); ++i)
        vertices.push_back(radial(random) * coarse->vertex(i));
    std::vector<Mesh::Face> faces;
    for (int f = 0; f < coarse->numberOfFaces(); ++f)
        faces.push_back(coarse->faceVertices(f));
    for (int split = 0; split < 400; ++split)
    {
        // Recently made faces are split more often: the slivers get thinner.
        const std::size_t f = std::size_t(std::pow(unit(random), 0.5) * double(faces.size())) % faces.size();
        const Mesh::Face face = faces[f];
        double u = unit(random), v = unit(random);
        if (u + v > 1.0)
            u = 1.0 - u, v = 1.0 - v;
        const auto centre = std::uint32_t(vertices.size());
        vertices.push_back(vertices[face[0]] + u * (vertices[face[1]] - vertices[face[0]]) +
                           v * (vertices[face[2]] - vertices[face[0]]));
        faces[f] = {face[0], face[1], centre};
        faces.push_back({face[1], face[2], centre});
        faces.push_back({face[2], face[0], centre});
    }
    auto mesh = std::make_unique<Mesh>("uneven");
    for (const Eigen::Vector3d& p : vertices)
        mesh->addVertex(p);
    for (const Mesh::Face& face : faces)
        mesh->addFace(face);
    return mesh;
}

// The winding number of a closed surface around p (1 inside, 0 outside), from the solid
// angles of its triangles (Van Oosterom and Strackee): a sign that owes nothing to rays.
double windingNumber(const TriangleSurface& surface, const Eigen::Vector3d& p)
{
    double solidAngle = 0.0;
    for (const Mesh::Face& face : surface.faces)
    {
        const Eigen::Vector3d a = surface.vertices[face[0]] - p, b = surface.vertices[face[1]] - p,
                              c = surface.vertices[face[2]] - p;
        const double la = a.norm(), lb = b.norm(), lc = c.norm();
        solidAngle += 2.0 * std::atan2(a.dot(b.cross(c)),
                                       la * lb * lc + a.dot(b) * lc + b.dot(c) * la + c.dot(a) * lb);
    }
    return solidAngle / (4.0 * std::numbers::pi);
}
}    // namespace

TEST(MeshSignedDistanceTest, MatchesTryingEveryFaceOnAnUnevenTriangulation)
{
    Mesh ball = *unevenlyTriangulatedBall(5);
    ASSERT_TRUE(ball.isWatertight());
    ball.setMatrixToWorld((Eigen::Affine3d(Eigen::Translation3d(3, -4, 2)) *
                           Eigen::AngleAxisd(0.5, Eigen::Vector3d(2, -1, 1).normalized()))
                              .matrix());
    const TriangleSurface surface = TriangleSurface::fromMesh(ball);

    // An oblique grid reaching well beyond the ball.
    const Eigen::Vector3i dims(17, 15, 16);
    const Eigen::Matrix4d pixelToWorld =
        (Eigen::Affine3d(Eigen::Translation3d(-33, -30, -31)) * Eigen::AngleAxisd(0.3, Eigen::Vector3d::UnitZ()) *
         Eigen::Scaling(4.1, 4.3, 4.0))
            .matrix();
    // What trying every face finds at each grid point does not depend on the bound: it is worked
    // out once, as it costs far more than the distances under test.
    struct Truth
    {
        double nearest;
        bool inside;
    };
    std::vector<Truth> truth;
    for (int z = 0; z < dims.z(); ++z)
        for (int y = 0; y < dims.y(); ++y)
            for (int x = 0; x < dims.x(); ++x)
            {
                const Eigen::Vector3d p = (pixelToWorld * Eigen::Vector4d(x, y, z, 1)).head<3>();
                double nearest = std::numeric_limits<double>::infinity();
                for (const Mesh::Face& face : surface.faces)
                {
                    Eigen::Vector3d weights;
                    nearest = std::min(nearest, (MeshSurfaceSearch::closestOnTriangle(
                                                     p, surface.vertices[face[0]], surface.vertices[face[1]],
                                                     surface.vertices[face[2]], weights) -
                                                 p)
                                                    .norm());
                }
                truth.push_back({nearest, nearest > 1e-3 && windingNumber(surface, p) > 0.5});
            }
    for (const double bound : {std::numeric_limits<double>::infinity(), 6.0})
    {
        const std::vector<float> distance = meshSignedDistance(ball, dims, pixelToWorld, bound);
        ASSERT_EQ(distance.size(), std::size_t(dims.prod()));
        int inside = 0;
        std::size_t i = 0;
        for (int z = 0; z < dims.z(); ++z)
            for (int y = 0; y < dims.y(); ++y)
                for (int x = 0; x < dims.x(); ++x, ++i)
                {
                    const double nearest = truth[i].nearest;
                    ASSERT_NEAR(std::abs(distance[i]), std::min(nearest, bound), 1e-4 * (1.0 + nearest))
                        << x << " " << y << " " << z;
                    if (nearest > 1e-3)
                    {
                        ASSERT_EQ(distance[i] < 0.0f, truth[i].inside) << x << " " << y << " " << z;
                        inside += truth[i].inside;
                    }
                }
        EXPECT_GT(inside, 100) << "the grid must cut through the ball";
    }
}
