/*
 * Checks how a placed grid maps voxel indices to world points and back, and when two placed grids
 * count as the same voxel places. The mapping test works out positions by hand from spacing,
 * centring and pose. The compatibility test changes one property at a time around a tolerance of
 * 1e-6.
 */
#include "platform/image/ImageDescriptorWorld.h"

#include <Eigen/Geometry>

#include <cmath>

#include <gtest/gtest.h>

using namespace Revududu;

TEST(ImageDescriptorWorldTest, VoxelIndicesNameVoxelCentresOfACentredGrid)
{
    ImageDescriptor d(PixelType::Float, Eigen::Vector3i(4, 3, 1));
    d.setSpacing(Eigen::Vector3d(2.0, 1.0, 5.0), true);
    // The product applies the rotation first and then the translation, so the grid turns about its
    // own centre.
    Eigen::Affine3d placement = Eigen::Translation3d(10, 20, 30) * Eigen::AngleAxisd(M_PI / 2, Eigen::Vector3d::UnitZ());
    const ImageDescriptorWorld world(d, placement.matrix());

    // x = 0 of 4 voxels of 2 mm lies at 2·(0 − 2 + 0.5) = −3 mm; y = 2 of 3 voxels at +1 mm.
    const Eigen::Vector3d centred(-3.0, 1.0, 0.0);
    // The quarter turn takes (−3, 1, 0) to (−1, −3, 0), and the translation then gives (9, 17,
    // 30).
    const Eigen::Vector4d p = world.pixelToWorldMatrix() * Eigen::Vector4d(0, 2, 0, 1);
    EXPECT_TRUE(p.head<3>().isApprox(placement * centred));

    // The grid's centre is the image origin, placed at the translation.
    const Eigen::Vector4d centre = world.pixelToWorldMatrix() * Eigen::Vector4d(1.5, 1.0, 0.0, 1);
    EXPECT_TRUE(centre.head<3>().isApprox(Eigen::Vector3d(10, 20, 30)));

    EXPECT_TRUE((world.worldToPixelMatrix() * p).isApprox(Eigen::Vector4d(0, 2, 0, 1)));
}

TEST(ImageDescriptorWorldTest, SpatialCompatibilityAsksForTheSameVoxelPlacesWithinAMillionthOfAMillimetre)
{
    ImageDescriptor d(PixelType::Float, Eigen::Vector3i(4, 3, 2));
    d.setSpacing(Eigen::Vector3d(2.0, 1.0, 5.0), true);
    const Eigen::Matrix4d placed = (Eigen::Translation3d(10, 20, 30) * Eigen::AngleAxisd(0.3, Eigen::Vector3d::UnitZ())).matrix();
    const ImageDescriptorWorld grid(d, placed);

    // Pixel type and channel count differ here and must not matter. The spacing is off by 5e-7 and
    // the translation by 9e-7, both just within the tolerance.
    ImageDescriptor otherType(PixelType::UnsignedByte, d.dimensions(), 3);
    otherType.setSpacing(d.spacing + Eigen::Vector3d::Constant(5e-7), true);
    Eigen::Matrix4d nudged = placed;
    nudged(1, 3) += 9e-7;
    EXPECT_TRUE(grid.isSpatiallyCompatible(ImageDescriptorWorld(otherType, nudged)));

    ImageDescriptor moreVoxels = d;
    moreVoxels.setDimensions(Eigen::Vector3i(4, 3, 3), 1);
    ImageDescriptor finer = d;
    // The spacing differs by 1e-5, ten times the tolerance, while the translation below differs by
    // twice the tolerance.
    finer.setSpacing(Eigen::Vector3d(2.0, 1.0, 5.00001), true);
    Eigen::Matrix4d shifted = placed;
    shifted(0, 3) += 2e-6;
    Eigen::Matrix4d turned = placed;
    turned.topLeftCorner<3, 3>() = Eigen::AngleAxisd(0.3001, Eigen::Vector3d::UnitZ()).toRotationMatrix();
    Eigen::Matrix4d undefined = placed;
    // Comparisons with NaN are false, so a check that looks for a difference above the tolerance
    // would let this pose pass.
    undefined(2, 3) = std::nan("");
    for (const ImageDescriptorWorld& other :
         {ImageDescriptorWorld(moreVoxels, placed), ImageDescriptorWorld(finer, placed), ImageDescriptorWorld(d, shifted),
          ImageDescriptorWorld(d, turned), ImageDescriptorWorld(d, undefined)})
        EXPECT_FALSE(grid.isSpatiallyCompatible(other)) << other.matrixToWorld << "\n" << other.spacing.transpose();
}
