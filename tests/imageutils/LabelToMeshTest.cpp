/*
 * Extracts a surface from a synthetic ball label image and compares it with the ball's known
 * geometry. The ball touches the image border, where a surface could be left open, and the grid is
 * tried in both orientations, since mirroring could turn the faces inside out. A clone taken
 * before the call shows whether the input was altered. Labels without a surface at the requested
 * level, or no image at all, must give null.
 */
#include "imageutils/LabelToMesh.h"

#include "platform/data/Mesh.h"
#include "platform/image/SharedImageSet.h"
#include "platform/image/TypedImage.h"
#include "tests/platform/algorithms/TestMeshes.h"

#include <gtest/gtest.h>

#include <Eigen/LU>

#include <Eigen/Geometry>

#include <numbers>

using namespace Revududu;
using namespace Revududu::RivizedPluginUtils;

namespace
{
/// A label set of one 21³ image at 1 mm, shifted by `offset` in world and mirrored along its
/// first axis when `leftHanded`, holding 1 on the ball of radius 10 mm about the grid's centre:
/// the ball reaches the border voxels.
std::unique_ptr<SharedImageSet> ballLabels(const Eigen::Vector3d& offset, bool leftHanded = false)
{
    // With 21 voxels, index 10 is the exact centre and the border lies 10 mm away, so `<=` labels
    // one voxel on each of the six sides, such as (0, 10, 10).
    ImageDescriptor d(PixelType::UnsignedByte, Eigen::Vector3i::Constant(21), 1);
    auto mem = std::make_shared<TypedImage<unsigned char>>(d);
    std::size_t i = 0;
    for (int z = 0; z < 21; ++z)
        for (int y = 0; y < 21; ++y)
            for (int x = 0; x < 21; ++x, ++i)
                mem->pointer()[i] = Eigen::Vector3d(x - 10, y - 10, z - 10).norm() <= 10.0 ? 1 : 0;
    Eigen::Matrix4d toWorld = Eigen::Matrix4d::Identity();
    // The mirroring applies before the shift, so the grid's centre lands on `offset` for either
    // orientation.
    toWorld(0, 0) = leftHanded ? -1.0 : 1.0;
    toWorld.block<3, 1>(0, 3) = offset;
    auto set = std::make_unique<SharedImageSet>();
    // The image takes the world-to-image matrix, hence the inverse.
    set->add(std::make_shared<SharedImage>(std::move(mem), toWorld.inverse()));
    return set;
}
}    // namespace

TEST(LabelToMeshTest, ABallTouchingTheBorderGivesAClosedSurfaceOfItsVolume)
{
    for (const bool leftHanded : {false, true})
    {
        SCOPED_TRACE(leftHanded ? "left-handed grid" : "right-handed grid");
        const Eigen::Vector3d offset(30, -4, 12);
        const std::unique_ptr<SharedImageSet> labels = ballLabels(offset, leftHanded);
        const std::unique_ptr<SharedImageSet> before = labels->clone();

        const std::unique_ptr<Mesh> mesh = labelToMesh(*labels, 0.5);
        ASSERT_TRUE(mesh);
        EXPECT_TRUE(mesh->isWatertight());
        const double ball = 4.0 / 3.0 * std::numbers::pi * 1000.0;
        // The ball has about 4189 mm³, so the margin is about 84. The volume is signed:
        // inward-facing triangles would give a negative one and fail even on a closed surface.
        EXPECT_NEAR(Testing::signedVolume(*mesh), ball, 0.02 * ball);
        // In world: centred on the image's centre.
        Eigen::Vector3d centre = Eigen::Vector3d::Zero();
        // Vertices go through the mesh's matrix, so the world position is right whether it is held
        // there or in the coordinates.
        for (int v = 0; v < mesh->numberOfVertices(); ++v)
            centre += (mesh->matrix() * mesh->vertex(v).homogeneous()).head<3>();
        EXPECT_LT((centre / mesh->numberOfVertices() - offset).norm(), 0.05);

        // The caller's set is neither padded nor changed.
        const SharedImage& image = *labels->get(0);
        EXPECT_EQ(image.descriptor().dimensions(), Eigen::Vector3i::Constant(21));
        const auto* kept = dynamic_cast<const TypedImage<unsigned char>*>(image.mem());
        const auto* original = dynamic_cast<const TypedImage<unsigned char>*>(before->get(0)->mem());
        ASSERT_TRUE(kept && original);
        EXPECT_TRUE(std::equal(kept->pointer(), kept->pointer() + kept->size(), original->pointer()));
        EXPECT_TRUE(image.matrix().isApprox(before->get(0)->matrix()));
    }
}

TEST(LabelToMeshTest, NoSurfaceGivesNull)
{
    const std::unique_ptr<SharedImageSet> labels = ballLabels(Eigen::Vector3d::Zero());
    // The labels are 0 and 1, so a level of 1.5 lies above them all and nothing crosses it.
    EXPECT_EQ(labelToMesh(*labels, 1.5), nullptr);
    EXPECT_EQ(labelToMesh(SharedImageSet(), 0.5), nullptr);
}
