/*
 * Checks `insideVoxels`, which marks the voxels whose centres lie within a closed triangle
 * surface. One test uses an integer cube, where rows of voxels hit edges and corners exactly and
 * the answer follows from the coordinates. Another uses curved meshes on a rotated grid and
 * compares each voxel with `windingNumber`. The last covers a grid without voxels and a surface
 * without faces. Results are indexed with x fastest, then y, then z.
 */
#include "platform/algorithms/MeshRayParity.h"

#include "tests/platform/algorithms/TestMeshes.h"

#include <Eigen/Geometry>
#include <gtest/gtest.h>

#include <cmath>
#include <numbers>

using namespace Revududu;

namespace
{
// The winding number of a closed surface around p (1 inside, 0 outside), summed from the solid
// angles of its faces: an oracle that shares nothing with the parity count.
double windingNumber(const TriangleSurface& surface, const Eigen::Vector3d& p)
{
    double total = 0.0;
    for (const Mesh::Face& f : surface.faces)
    {
        const Eigen::Vector3d a = surface.vertices[f[0]] - p;
        const Eigen::Vector3d b = surface.vertices[f[1]] - p;
        const Eigen::Vector3d c = surface.vertices[f[2]] - p;
        const double la = a.norm(), lb = b.norm(), lc = c.norm();
        const double numerator = a.dot(b.cross(c));
        const double denominator = la * lb * lc + a.dot(b) * lc + a.dot(c) * lb + b.dot(c) * la;
        // The arctangent gives half the signed solid angle of the face. atan2 is needed because
        // the denominator turns negative for angles above pi. Seen from the middle of a cube, each
        // of the 12 faces contributes pi/3, which sums to 4 pi and so to 1.
        total += 2.0 * std::atan2(numerator, denominator);
    }
    return total / (4.0 * std::numbers::pi);
}

// A cube of half-width 2 with corners on integer coordinates, each side split along a diagonal.
TriangleSurface integerCube()
{
    TriangleSurface cube;
    // The bits of i choose the signs of x, y and z: corner 5 is binary 101, hence (2, -2, 2). The
    // faces below rely on this numbering.
    for (int i = 0; i < 8; ++i)
        cube.vertices.emplace_back(i & 1 ? 2 : -2, i & 2 ? 2 : -2, i & 4 ? 2 : -2);
    cube.faces = {{0, 2, 3}, {0, 3, 1}, {4, 5, 7}, {4, 7, 6}, {0, 1, 5}, {0, 5, 4},
                  {2, 6, 7}, {2, 7, 3}, {0, 4, 6}, {0, 6, 2}, {1, 3, 7}, {1, 7, 5}};
    return cube;
}
}    // namespace

TEST(MeshRayParityTest, RowsThroughEdgesAndCornersCountOnce)
{
    // Voxel centres on integer coordinates: rows run exactly along the cube's faces, through its
    // edges, its corners and its face diagonals.
    const Eigen::Vector3i dims(9, 9, 9);
    Eigen::Matrix4d pixelToWorld = Eigen::Matrix4d::Identity();
    // Voxel indices 0 to 8 become coordinates -4 to 4, so the cube has free voxels on all sides.
    pixelToWorld.block<3, 1>(0, 3) = Eigen::Vector3d::Constant(-4.0);
    // Counting crossings does not depend on winding, so turning all faces inward must give the
    // same answer.
    for (bool flipped : {false, true})
    {
        TriangleSurface cube = integerCube();
        if (flipped)
            for (Mesh::Face& f : cube.faces)
                std::swap(f[1], f[2]);
        const std::vector<std::uint8_t> inside = insideVoxels(cube, dims, pixelToWorld);
        for (int z = 0; z < 9; ++z)
            for (int y = 0; y < 9; ++y)
                for (int x = 0; x < 9; ++x)
                {
                    const Eigen::Vector3i p(x - 4, y - 4, z - 4);
                    // The largest absolute coordinate tells where a voxel lies relative to the
                    // cube: below 2 inside, 2 on the surface, above 2 outside. That leaves 27
                    // inside voxels.
                    const int largest = p.cwiseAbs().maxCoeff();
                    if (largest == 2)
                        continue;    // on the surface: either answer is right
                    EXPECT_EQ(inside[std::size_t((z * 9 + y) * 9 + x)], largest < 2 ? 1 : 0)
                        << p.transpose() << (flipped ? " (faces turned inward)" : "");
                }
    }
}

TEST(MeshRayParityTest, AgreesWithTheWindingNumberOnARotatedAnisotropicGrid)
{
    Mesh torus = *Testing::torus(20.0, 7.0, 24, 12);
    torus.setMatrixToWorld(Eigen::Affine3d(Eigen::AngleAxisd(0.5, Eigen::Vector3d(1, 0, 1).normalized())).matrix());
    for (const Mesh& mesh : {*Testing::asymmetricBlob(12, 20), torus})
    {
        const TriangleSurface surface = TriangleSurface::fromMesh(mesh);
        const Eigen::Vector3i dims(17, 15, 13);
        // Applied from right to left: index to spacing, then shift, then rotation. The middle
        // voxel (8, 7, 6) lands at about (-0.3, -1.0, -2.0) before the rotation, so the grid
        // surrounds the origin.
        const Eigen::Affine3d pixelToWorld = Eigen::AngleAxisd(0.3, Eigen::Vector3d(1, 2, 3).normalized()) *
                                             Eigen::Translation3d(-33.1, -35.3, -36.2) *
                                             Eigen::Scaling(4.1, 4.9, 5.7);
        const std::vector<std::uint8_t> inside = insideVoxels(surface, dims, pixelToWorld.matrix());
        int insideCount = 0;
        for (int z = 0; z < dims.z(); ++z)
            for (int y = 0; y < dims.y(); ++y)
                for (int x = 0; x < dims.x(); ++x)
                {
                    const Eigen::Vector3d p = pixelToWorld * Eigen::Vector3d(x, y, z);
                    // The sum is near 0 or 1 apart from rounding, so 0.5 separates the two. This
                    // relies on faces that point outward; inward ones would give -1.
                    const bool expected = windingNumber(surface, p) > 0.5;
                    const std::uint8_t got = inside[std::size_t((z * dims.y() + y) * dims.x() + x)];
                    insideCount += got;
                    ASSERT_EQ(got, expected ? 1 : 0) << mesh.name() << " at " << p.transpose();
                }
        // Guards against an empty agreement, where the grid misses the mesh and both methods
        // report outside everywhere.
        EXPECT_GT(insideCount, 100) << mesh.name();
    }
}

TEST(MeshRayParityTest, EmptyGridOrSurface)
{
    EXPECT_TRUE(insideVoxels(integerCube(), {0, 4, 4}, Eigen::Matrix4d::Identity()).empty());
    // Without faces the result still has one entry per voxel, all 0, whereas a grid with a zero
    // dimension gives an empty vector.
    const std::vector<std::uint8_t> none = insideVoxels(TriangleSurface{}, {3, 3, 3}, Eigen::Matrix4d::Identity());
    EXPECT_EQ(none, std::vector<std::uint8_t>(27, 0));
}
