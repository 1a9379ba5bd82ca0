#include "platform/image/ImageDescriptorWorld.h"

#include <Eigen/Geometry>

#include <gtest/gtest.h>

using namespace Revududu;

TEST(ImageDescriptorWorldTest, VoxelIndicesNameVoxelCentresOfACentredGrid)
{
    ImageDescriptor d(PixelType::Float, Eigen::Vector3i(4, 3, 1));
    d.setSpacing(Eigen::Vector3d(2.0, 1.0, 5.0), true);
    Eigen::Affine3d placement = Eigen::Translation3d(10, 20, 30) * Eigen::AngleAxisd(M_PI / 2, Eigen::Vector3d::UnitZ());
    const ImageDescriptorWorld world(d, placement.matrix());

    // x = 0 of 4 voxels of 2 mm lies at 2·(0 − 2 + 0.5) = −3 mm; y = 2 of 3 voxels at +1 mm.
    const Eigen::Vector3d centred(-3.0, 1.0, 0.0);
    const Eigen::Vector4d p = world.pixelToWorldMatrix() * Eigen::Vector4d(0, 2, 0, 1);
    EXPECT_TRUE(p.head<3>().isApprox(placement * centred));

    // The grid's centre is the image origin, placed at the translation.
    const Eigen::Vector4d centre = world.pixelToWorldMatrix() * Eigen::Vector4d(1.5, 1.0, 0.0, 1);
    EXPECT_TRUE(centre.head<3>().isApprox(Eigen::Vector3d(10, 20, 30)));

    EXPECT_TRUE((world.worldToPixelMatrix() * p).isApprox(Eigen::Vector4d(0, 2, 0, 1)));
}
