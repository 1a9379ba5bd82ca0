/*
 * Checks how a SharedImage handles its copies of the pixels, its place in the world and its
 * clones. An image built from a GPU copy makes its memory copy on request. Two counters are
 * involved: one for explicit syncs to memory, one for revisions marked by the caller.
 */
#include "platform/image/SharedImage.h"
#include "platform/image/TypedImage.h"

#include <Eigen/Geometry>

#include <gtest/gtest.h>

using namespace Revududu;

TEST(SharedImageTest, AnImageMadeFromItsGpuCopyGetsItsMemoryCopyWhenFirstAskedAndSyncsCount)
{
    const ImageDescriptor d(PixelType::UnsignedShort, Eigen::Vector3i(2, 2, 1), 1);
    SharedImage image(std::make_shared<GlImage>(d));
    EXPECT_TRUE(image.hasGl());
    EXPECT_EQ(image.descriptor(), d);
    ASSERT_TRUE(image.sharedMem());
    EXPECT_EQ(image.mem()->descriptor(), d);
    EXPECT_EQ(static_cast<const unsigned short*>(image.mem()->data())[3], 0);
    // Making the memory copy on demand does not count as a sync; the explicit syncMem() below
    // does.
    EXPECT_EQ(image.memSyncCount(), 0u);
    image.syncMem();
    EXPECT_EQ(image.memSyncCount(), 1u);

    // The braces keep this from being parsed as a function declaration.
    SharedImage nothing{std::shared_ptr<MemImage>()};
    EXPECT_FALSE(nothing.sharedMem());
    EXPECT_FALSE(nothing.gl());
}

TEST(SharedImageTest, AnImageFromADescriptorWorldIsPlacedByItsMatrix)
{
    Eigen::Affine3d toWorld = Eigen::Translation3d(1, 2, 3) * Eigen::AngleAxisd(0.3, Eigen::Vector3d::UnitX());
    const ImageDescriptorWorld world(ImageDescriptor(PixelType::Float, Eigen::Vector3i(3, 3, 3)), toWorld.matrix());
    SharedImage image(world);
    ASSERT_TRUE(dynamic_cast<TypedImage<float>*>(image.mem()));
    EXPECT_FALSE(image.hasGl());
    EXPECT_TRUE(image.matrixToWorld().isApprox(toWorld.matrix()));
    // matrix() maps from world to image, so it is the inverse of matrixToWorld().
    EXPECT_TRUE((image.matrix() * toWorld.matrix()).isIdentity(1e-12));
    EXPECT_TRUE(image.descriptorWorld().matrixToWorld.isApprox(toWorld.matrix()));
}

TEST(SharedImageTest, ACloneOwnsItsPixelsAndMarkingDirtyCountsRevisions)
{
    auto mem = std::make_shared<TypedImage<int>>(ImageDescriptor(PixelType::Int, Eigen::Vector3i(2, 1, 1)));
    SharedImage image(mem);
    mem->pointer()[0] = 5;
    image.setDirtyMem();
    EXPECT_EQ(image.memRevision(), 1u);

    const std::unique_ptr<SharedImage> copy = image.clone();
    // Written after the clone was taken, so the clone must still read 5.
    mem->pointer()[0] = 6;
    EXPECT_EQ(static_cast<const int*>(copy->mem()->data())[0], 5);
    EXPECT_NE(copy->mem(), image.mem());
}
