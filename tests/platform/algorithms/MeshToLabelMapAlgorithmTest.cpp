/*
 * Turns closed meshes into label maps and checks the voxels against known shapes. A helper runs
 * the algorithm on a mesh and an optional reference set, and wraps the output so that a test can
 * count voxels, measure volume and read single labels. With a reference, the map must lie on the
 * lattice of the reference frame, cropped to the mesh; without one, the grid is aligned with the
 * world at 1 mm. The last tests cover meshes with no faces or with vertices that are not finite,
 * where a failure must leave no output and exactly one logged error.
 */
#include "platform/algorithms/MeshToLabelMapAlgorithm.h"

#include "tests/platform/algorithms/TestMeshes.h"
#include "platform/core/ScopedLogCapture.h"
#include "platform/image/SharedImageSet.h"
#include "platform/image/TypedImage.h"

#include <Eigen/Geometry>
#include <gtest/gtest.h>

#include <limits>
#include <numbers>

namespace Revududu
{
namespace
{
/// A reference set of one zero image on the given grid.
std::unique_ptr<SharedImageSet> reference(const Eigen::Vector3i& dims, const Eigen::Vector3d& spacing,
                                          const Eigen::Matrix4d& toWorld)
{
    ImageDescriptor d(PixelType::UnsignedByte, dims, 1);
    d.setSpacing(spacing, true);
    auto set = std::make_unique<SharedImageSet>();
    set->add(std::make_shared<SharedImage>(ImageDescriptorWorld(d, toWorld)));
    return set;
}

// Owns the output set and reads its image. The accessors use set without testing it, so they need
// a map whose set is not null.
struct LabelMap
{
    std::unique_ptr<SharedImageSet> set;
    const SharedImage& image() const { return *set->get(-1); }
    // Needs voxels of unsigned bytes: for another type the cast gives null.
    const unsigned char* voxels() const { return dynamic_cast<const TypedImage<unsigned char>*>(image().mem())->pointer(); }
    Eigen::Vector3i dims() const { return image().descriptor().dimensions(); }
    // Sums the voxel values, which equals the number of inside voxels as long as the labels are 0
    // and 1.
    int count() const
    {
        int n = 0;
        for (int i = 0; i < dims().prod(); ++i)
            n += voxels()[i];
        return n;
    }
    double volume() const { return count() * image().descriptor().spacing.prod(); }
    // x runs fastest, then y, then z; the indices are not checked against the dimensions.
    unsigned char at(int x, int y, int z) const { return voxels()[(z * dims().y() + y) * dims().x() + x]; }
};

// The checks here are EXPECT and not ASSERT because a fatal assertion can only stand in a function
// that returns void. A test therefore goes on with the returned map even after a failed check.
LabelMap convert(Mesh* mesh, SharedImageSet* ref)
{
    MeshToLabelMapAlgorithm algorithm(mesh, ref);
    algorithm.compute();
    EXPECT_EQ(algorithm.status(), Algorithm::Success);
    std::unique_ptr<Data> output = algorithm.takeOutput().extractFirst(DataKind::Image);
    // Ownership passes from the Data pointer to the set's own pointer type; a failed cast would
    // leave set null, which the next check reports.
    LabelMap map{std::unique_ptr<SharedImageSet>(dynamic_cast<SharedImageSet*>(output.release()))};
    EXPECT_TRUE(map.set && map.set->size() == 1);
    if (map.set)
    {
        EXPECT_EQ(map.set->modality(), Modality::Label);
        EXPECT_EQ(map.image().descriptor().pixelType, PixelType::UnsignedByte);
    }
    return map;
}

/// Whether every voxel of the outer layer of the map is 0.
bool borderIsZero(const LabelMap& map)
{
    const Eigen::Vector3i d = map.dims();
    for (int z = 0; z < d.z(); ++z)
        for (int y = 0; y < d.y(); ++y)
            for (int x = 0; x < d.x(); ++x)
                if ((x == 0 || y == 0 || z == 0 || x == d.x() - 1 || y == d.y() - 1 || z == d.z() - 1) && map.at(x, y, z))
                    return false;
    return true;
}

// A turn of 30 degrees about a slanted axis leaves no grid axis along a world axis, so mixing up
// the two frames would show in the results.
const Eigen::Matrix4d turned30 =
    Eigen::Affine3d(Eigen::Translation3d(2.0, -1.5, 0.7) * Eigen::AngleAxisd(std::numbers::pi / 6, Eigen::Vector3d(1, 2, 2).normalized())).matrix();

TEST(MeshToLabelMapAlgorithm, SphereOnATurnedGridHasTheBallsVolumeOnTheFramesLattice)
{
    auto sphere = Testing::icosphere(20.0, 4);
    auto ref = reference({64, 60, 56}, {1.0, 0.9, 1.1}, turned30);
    const LabelMap map = convert(sphere.get(), ref.get());
    // The ball has 33510 cubic mm and a voxel 1.0 * 0.9 * 1.1 = 0.99, so about 33850 voxels are
    // expected, within 2 per cent.
    EXPECT_NEAR(map.volume(), 4.0 / 3.0 * std::numbers::pi * 8000.0, 0.02 * 4.0 / 3.0 * std::numbers::pi * 8000.0);
    EXPECT_TRUE(borderIsZero(map));
    // Every output voxel centre is a voxel centre of the frame.
    const ImageDescriptorWorld frame = ref->get(0)->descriptorWorld();
    // Maps voxel indices of the output to voxel indices of the frame.
    const Eigen::Matrix4d toFrame = frame.worldToPixelMatrix() * map.image().descriptorWorld().pixelToWorldMatrix();
    for (const Eigen::Vector4d& corner : {Eigen::Vector4d(0, 0, 0, 1), Eigen::Vector4d(7, 3, 11, 1)})
    {
        const Eigen::Vector4d p = toFrame * corner;
        EXPECT_TRUE(p.isApprox(p.array().round().matrix(), 1e-9)) << p.transpose();
    }
    // With an identity linear part, one step in the output is one step in the frame, so whole
    // indices at one voxel carry over to all of them.
    EXPECT_TRUE((toFrame.topLeftCorner<3, 3>().isIdentity(1e-9)));
    // The ball is 40 mm wide in a frame of 64 voxels of 1 mm along x, so the map has to be
    // cropped.
    EXPECT_LT(map.dims().x(), 64);
}

TEST(MeshToLabelMapAlgorithm, TorusKeepsAnEmptyHoleAndItsVolume)
{
    auto ring = Testing::torus(20.0, 6.0, 96, 48);
    ring->setMatrix(Eigen::Affine3d(Eigen::Translation3d(1.3, 0.4, -2.0)).matrix());
    auto ref = reference({80, 80, 64}, {0.8, 0.8, 1.0}, turned30);
    const LabelMap map = convert(ring.get(), ref.get());
    // A torus has the volume 2 * pi^2 * R * r^2, here with R = 20 and r = 6, about 14212 cubic mm.
    const double expected = 2.0 * std::numbers::pi * std::numbers::pi * 20.0 * 36.0;
    EXPECT_NEAR(map.volume(), expected, 0.02 * expected);
    // Voxels within 10 mm of the ring's axis (the hole) are all 0.
    const ImageDescriptorWorld grid = map.image().descriptorWorld();
    // Takes voxels to the ring's own coordinates, where its axis is z and the distance from the
    // axis is the length of (x, y). The tube starts at 20 - 6 = 14, so the radius of 10 stays more
    // than a voxel clear of it.
    const Eigen::Matrix4d toRing = ring->matrixToWorld().inverse() * grid.pixelToWorldMatrix();
    int holeVoxels = 0;
    for (int z = 0; z < map.dims().z(); ++z)
        for (int y = 0; y < map.dims().y(); ++y)
            for (int x = 0; x < map.dims().x(); ++x)
            {
                const Eigen::Vector3d p = (toRing * Eigen::Vector4d(x, y, z, 1)).head<3>();
                if (p.head<2>().norm() < 10.0)
                {
                    ++holeVoxels;
                    EXPECT_EQ(map.at(x, y, z), 0);
                }
            }
    // Without this, a map that never reached the hole would pass with nothing checked.
    EXPECT_GT(holeVoxels, 100);
}

TEST(MeshToLabelMapAlgorithm, RaysThroughEdgesAndVerticesCrossOnce)
{
    // A cube whose corners, edges and face diagonals lie on voxel rows: voxel indices 2 to 9.
    Mesh cube;
    // The bits of k choose the low or high side on x, y and z: k = 5 sets bits 0 and 2 and gives
    // (9, 2, 9).
    for (int k = 0; k < 8; ++k)
        cube.addVertex(Eigen::Vector3d(k & 1 ? 9 : 2, k & 2 ? 9 : 2, k & 4 ? 9 : 2));
    // The six faces are wound alike. By the right-hand rule their normals point into the cube: 0,
    // 2, 6 gives +x on the face at x = 2.
    const std::uint32_t quads[6][4] = {{0, 2, 6, 4}, {1, 5, 7, 3}, {0, 4, 5, 1}, {2, 3, 7, 6}, {0, 1, 3, 2}, {4, 6, 7, 5}};
    for (const auto& q : quads)
    {
        cube.addFace({q[0], q[1], q[2]});
        cube.addFace({q[0], q[2], q[3]});
    }
    // The frame's voxel i lies at i − 5.5 in world coordinates; place the cube on the indices.
    cube.setMatrix(Eigen::Affine3d(Eigen::Translation3d(-5.5, -5.5, -5.5)).matrix());
    auto ref = reference({12, 12, 12}, {1, 1, 1}, Eigen::Matrix4d::Identity());
    const LabelMap map = convert(&cube, ref.get());
    const Eigen::Matrix4d toFrame = ref->get(0)->descriptorWorld().worldToPixelMatrix() *
                                    map.image().descriptorWorld().pixelToWorldMatrix();
    // The map is cropped, so its first voxel is not the frame's. Rounding comes before the cast,
    // which would otherwise cut 1.9999 down to 1.
    const Eigen::Vector3i first = (toFrame * Eigen::Vector4d(0, 0, 0, 1)).head<3>().array().round().cast<int>();
    for (int z = 0; z < map.dims().z(); ++z)
        for (int y = 0; y < map.dims().y(); ++y)
        {
            const int fy = y + first.y(), fz = z + first.z();
            int filled = 0;
            for (int x = 0; x < map.dims().x(); ++x)
            {
                const int fx = x + first.x();
                if (map.at(x, y, z))
                {
                    ++filled;
                    // Of the two crossings at 2 and 9 only the lower one counts as inside, so a
                    // filled row holds the 9 - 2 = 7 voxels from 2 to 8.
                    EXPECT_TRUE(fx >= 2 && fx < 9) << fx << " " << fy << " " << fz;
                }
            }
            // A row meets the cube's x faces twice or not at all, also through their diagonals.
            EXPECT_TRUE(filled == 0 || filled == 7) << fy << " " << fz;
            // Rows strictly inside the cube must be filled. Those with fy = fz pass through the
            // diagonals of both x faces, where counting a crossing once per triangle would spoil
            // the row. Rows on the rim at 2 or 9 may be filled or empty.
            if (fy > 2 && fy < 9 && fz > 2 && fz < 9)
            {
                EXPECT_EQ(filled, 7) << fy << " " << fz;
            }
        }
}

TEST(MeshToLabelMapAlgorithm, CropStopsAtTheFrameBorder)
{
    auto sphere = Testing::icosphere(9.7, 3);
    // The sphere's centre is the frame's first voxel.
    auto ref = reference({30, 30, 30}, {1, 1, 1}, Eigen::Affine3d(Eigen::Translation3d(14.5, 14.5, 14.5)).matrix());
    const LabelMap map = convert(sphere.get(), ref.get());
    // The ball reaches 9.7 voxels from the frame's first voxel, so indices 0 to 11 include it and
    // an empty layer on the high side. On the low side the frame ends at the ball's centre, and
    // the first voxel is filled.
    EXPECT_EQ(map.dims(), Eigen::Vector3i(12, 12, 12));
    EXPECT_EQ(map.at(0, 0, 0), 1);
    EXPECT_EQ(map.at(11, 0, 0), 0);
}

TEST(MeshToLabelMapAlgorithm, WithoutReferenceTheGridIsWorldAlignedAtOneMillimetre)
{
    auto sphere = Testing::icosphere(15.0, 4);
    sphere->setMatrix(Eigen::Affine3d(Eigen::Translation3d(100, -50, 20) * Eigen::AngleAxisd(1.0, Eigen::Vector3d::UnitZ())).matrix());
    const LabelMap map = convert(sphere.get(), nullptr);
    EXPECT_EQ(map.image().descriptor().spacing, Eigen::Vector3d::Ones());
    // The sphere is turned by one radian, yet the grid must not take over that rotation.
    EXPECT_TRUE((map.image().matrixToWorld().topLeftCorner<3, 3>().isIdentity()));
    EXPECT_NEAR(map.volume(), 4.0 / 3.0 * std::numbers::pi * 3375.0, 0.02 * 4.0 / 3.0 * std::numbers::pi * 3375.0);
    EXPECT_TRUE(borderIsZero(map));
    // The inside voxels are centred on the sphere's world centre.
    Eigen::Vector3d sum = Eigen::Vector3d::Zero();
    const Eigen::Matrix4d toWorld = map.image().descriptorWorld().pixelToWorldMatrix();
    for (int z = 0; z < map.dims().z(); ++z)
        for (int y = 0; y < map.dims().y(); ++y)
            for (int x = 0; x < map.dims().x(); ++x)
                if (map.at(x, y, z))
                    sum += (toWorld * Eigen::Vector4d(x, y, z, 1)).head<3>();
    // The tolerance is relative to the length of the centre vector, about 114, so the centroid may
    // be off by about 0.11 mm.
    EXPECT_TRUE((sum / map.count()).isApprox(Eigen::Vector3d(100, -50, 20), 1e-3));
}

TEST(MeshToLabelMapAlgorithm, AMeshWithoutFacesGivesZerosOnAReferenceAndFailsWithout)
{
    Mesh empty;
    auto ref = reference({8, 8, 8}, {1, 1, 1}, Eigen::Matrix4d::Identity());
    const LabelMap map = convert(&empty, ref.get());
    EXPECT_EQ(map.count(), 0);

    // With neither faces nor a reference there is nothing to place a grid by, and a null mesh must
    // fail in the same way. The cast gives both list entries one type, which the loop needs.
    for (Mesh* mesh : {&empty, static_cast<Mesh*>(nullptr)})
    {
        MeshToLabelMapAlgorithm algorithm(mesh, nullptr);
        // Has to exist before compute runs in order to collect its messages; a fresh one per pass
        // keeps the count at one.
        ScopedLogCapture log;
        algorithm.compute();
        EXPECT_EQ(algorithm.status(), Algorithm::Error);
        EXPECT_TRUE(algorithm.takeOutput().empty());
        EXPECT_EQ(log.messages(Log::Error).size(), 1u);
    }
}
TEST(MeshToLabelMapAlgorithm, AMeshWithNonFiniteVerticesFailsWithAndWithoutReference)
{
    auto ref = reference({16, 16, 16}, {1, 1, 1}, Eigen::Matrix4d::Identity());
    // One bad coordinate in a single vertex must be enough to fail, for both kinds of bad value,
    // with and without a reference.
    for (const double bad : {std::numeric_limits<double>::quiet_NaN(), std::numeric_limits<double>::infinity()})
        for (SharedImageSet* reference : {ref.get(), static_cast<SharedImageSet*>(nullptr)})
        {
            auto sphere = Testing::icosphere(5.0, 2);
            sphere->setVertex(3, {bad, 0.0, 1.0});
            MeshToLabelMapAlgorithm algorithm(sphere.get(), reference);
            ScopedLogCapture log;
            algorithm.compute();
            EXPECT_EQ(algorithm.status(), Algorithm::Error);
            EXPECT_TRUE(algorithm.takeOutput().empty());
            const std::vector<Log::Message> errors = log.messages(Log::Error);
            ASSERT_EQ(errors.size(), 1u);
            EXPECT_EQ(errors[0].text, "The mesh has vertices that are not finite numbers");
        }
}
}    // namespace
}    // namespace Revududu
