#include "platform/algorithms/ImagePyramid.h"

#include "platform/image/SharedImage.h"
#include "platform/image/TypedImage.h"

#include <Eigen/Geometry>
#include <gtest/gtest.h>

using namespace Revududu;

namespace
{
// An image whose first channel holds the world x of each voxel centre (stored through the
// intensity mapping), and whose second channel holds noise the pyramid must ignore.
std::shared_ptr<SharedImage> rampImage(const Eigen::Vector3i& dims, const Eigen::Affine3d& pose)
{
    ImageDescriptor descriptor(PixelType::Short, dims, 2);
    descriptor.setSpacing({1.5, 2.0, 2.5}, true);
    descriptor.shift = 100.0;
    descriptor.scale = 10.0;
    auto image = std::make_shared<SharedImage>(ImageDescriptorWorld(descriptor, pose.matrix()));
    const Eigen::Matrix4d pixelToWorld = image->descriptorWorld().pixelToWorldMatrix();
    short* values = static_cast<TypedImage<short>*>(image->mem())->pointer();
    std::size_t i = 0;
    for (int z = 0; z < dims.z(); ++z)
        for (int y = 0; y < dims.y(); ++y)
            for (int x = 0; x < dims.x(); ++x, i += 2)
            {
                const double worldX = (pixelToWorld * Eigen::Vector4d(x, y, z, 1)).x();
                values[i] = short(std::lround((worldX + descriptor.shift) * descriptor.scale));
                values[i + 1] = short(x * 7919 % 1000);
            }
    return image;
}
}    // namespace

TEST(ImagePyramidTest, CoarseVoxelsSitAtTheCentresOfTheirBlocks)
{
    // A linear ramp averages to its value at a block's centre: every coarse voxel must show the
    // world x of the place its pixelToWorld gives it. The last block of an odd axis repeats the
    // border voxel, which puts that layer up to half a fine voxel off.
    const Eigen::Affine3d pose = Eigen::Translation3d(3, -2, 7) * Eigen::AngleAxisd(0.4, Eigen::Vector3d(1, 2, 2) / 3.0);
    for (const Eigen::Vector3i& dims : {Eigen::Vector3i(32, 40, 48), Eigen::Vector3i(33, 35, 40)})
    {
        const ImagePyramid pyramid(*rampImage(dims, pose), 3);
        ASSERT_EQ(pyramid.size(), 3);
        for (int level = 0; level < pyramid.size(); ++level)
        {
            const ScalarGrid& grid = pyramid.level(level);
            EXPECT_EQ(grid.dims, ((dims.array() + (1 << level) - 1) / (1 << level)).matrix()) << level;
            std::size_t i = 0;
            for (int z = 0; z < grid.dims.z(); ++z)
                for (int y = 0; y < grid.dims.y(); ++y)
                    for (int x = 0; x < grid.dims.x(); ++x, ++i)
                    {
                        const Eigen::Vector3i voxel(x, y, z);
                        bool lastOfOddAxis = false;
                        for (int a = 0; a < 3; ++a)
                            lastOfOddAxis |= voxel[a] == grid.dims[a] - 1 && dims[a] % (1 << level) != 0;
                        if (lastOfOddAxis)
                            continue;
                        const double expected = (grid.pixelToWorld * Eigen::Vector4d(x, y, z, 1)).x();
                        ASSERT_NEAR(grid.values[i], expected, 0.06) << "level " << level << " at " << voxel.transpose();
                    }
        }
    }
}

TEST(ImagePyramidTest, FlatAxesStayAndSmallImagesGetFewerLevels)
{
    const ImagePyramid slice(*rampImage({40, 36, 1}, Eigen::Affine3d::Identity()), 3);
    ASSERT_EQ(slice.size(), 3);
    EXPECT_EQ(slice.level(2).dims, Eigen::Vector3i(10, 9, 1));

    // Halving 10 voxels would leave 5, fewer than the smallest size of a coarser level.
    EXPECT_EQ(ImagePyramid(*rampImage({32, 32, 20}, Eigen::Affine3d::Identity()), 3).size(), 2);

    const SharedImage noMemory(std::shared_ptr<MemImage>{});
    EXPECT_TRUE(ImagePyramid(noMemory, 3).empty());
}
