// Masks answer for world points by the mask image's nearest voxel, whatever grid the image
// they are attached to has; beyond the mask image's grid nothing is contained.
#include "platform/image/ExplicitIntensityMask.h"
#include "platform/image/ExplicitMask.h"
#include "platform/image/SharedImage.h"
#include "platform/image/TypedImage.h"

#include <Eigen/Geometry>

#include <gtest/gtest.h>

#include <cmath>
#include <vector>

using namespace Revududu;

namespace
{
// 3 × 2 × 2 voxels of 2 × 1 × 3 mm, turned 30° about z and moved; element i holds values[i].
std::shared_ptr<SharedImage> obliqueImage(PixelType type, const std::vector<double>& values)
{
    ImageDescriptor d(type, Eigen::Vector3i(3, 2, 2), 1);
    d.setSpacing(Eigen::Vector3d(2, 1, 3), true);
    const Eigen::Matrix4d toWorld =
        (Eigen::Translation3d(5, -4, 12) * Eigen::AngleAxisd(M_PI / 6, Eigen::Vector3d::UnitZ())).matrix();
    auto image = std::make_shared<SharedImage>(ImageDescriptorWorld(d, toWorld));
    auto& voxels = dynamic_cast<TypedImage<float>&>(*image->mem());
    for (std::size_t i = 0; i < values.size(); ++i)
        voxels.pointer()[i] = float(values[i]);
    return image;
}

Eigen::Vector3d worldOf(const SharedImage& image, const Eigen::Vector3d& voxel)
{
    return (image.descriptorWorld().pixelToWorldMatrix() * voxel.homogeneous()).head<3>();
}
}    // namespace

TEST(MaskTest, AnExplicitMaskHoldsWhereTheNearestVoxelIsNonZeroAndNothingBeyondItsGrid)
{
    const std::vector<double> values{0, 1, 0, 2, 0, -1, 0, 0, 3, 0, 0, 0.5};
    const auto image = obliqueImage(PixelType::Float, values);
    const std::unique_ptr<ExplicitMask> mask = ExplicitMask::convert(image);
    ASSERT_TRUE(mask);
    EXPECT_EQ(mask->maskImage(), image.get());
    for (int i = 0; i < 12; ++i)
    {
        const Eigen::Vector3d voxel(i % 3, (i / 3) % 2, i / 6);
        // Up to just under half a voxel off the centre still reads that voxel.
        for (const Eigen::Vector3d& offset : {Eigen::Vector3d(0, 0, 0), Eigen::Vector3d(0.49, -0.49, 0.3)})
            EXPECT_EQ(mask->contains(worldOf(*image, voxel + offset)), values[std::size_t(i)] != 0.0) << i;
    }
    // Voxel 1 (value 1) is at the edge along y and z: half a voxel beyond it is outside.
    EXPECT_TRUE(mask->contains(worldOf(*image, {1, 0, 0})));
    EXPECT_FALSE(mask->contains(worldOf(*image, {1, -0.51, 0})));
    EXPECT_FALSE(mask->contains(worldOf(*image, {1, 0, -0.51})));
    EXPECT_FALSE(mask->contains(Eigen::Vector3d::Constant(std::nan(""))));
    EXPECT_EQ(ExplicitMask::convert(nullptr), nullptr);
}

TEST(MaskTest, AnIntensityMaskHoldsWhereTheNearestIntensityIsInItsRangeReadThroughShiftAndScale)
{
    const auto frame = obliqueImage(PixelType::Float, {});
    ImageDescriptor d(PixelType::UnsignedByte, Eigen::Vector3i(5, 1, 1), 1);
    d.shift = -1.0;    // stored s reads as s / 2 + 1
    d.scale = 2.0;
    auto row = std::make_shared<SharedImage>(ImageDescriptorWorld(d, Eigen::Matrix4d::Identity()));
    const std::vector<unsigned char> stored{0, 1, 2, 255, 200};    // intensities 1, 1.5, 2, 128.5, 101
    std::copy(stored.begin(), stored.end(), dynamic_cast<TypedImage<unsigned char>&>(*row->mem()).pointer());

    const ExplicitIntensityMask mask(*frame, row, 1.5f, 101.0f);
    EXPECT_EQ(mask.maskImage(), row.get());
    EXPECT_TRUE(mask.frameGrid().isSpatiallyCompatible(frame->descriptorWorld()));
    std::vector<bool> contained;
    for (int x = 0; x < 5; ++x)
        contained.push_back(mask.contains(worldOf(*row, {double(x), 0, 0})));
    EXPECT_EQ(contained, (std::vector<bool>{false, true, true, false, true}));
    EXPECT_FALSE(mask.contains(worldOf(*row, {5, 0, 0})));
}
