/*
 * Checks the sizes an image layout derives from its dimensions, channels and spacing, including
 * grids that hold nothing.
 */
#include "platform/image/ImageDescriptor.h"

#include <gtest/gtest.h>

using namespace Revududu;

TEST(ImageDescriptorTest, SizesFollowTheGrid)
{
    // A slice has 4·3·3 = 36 elements and two slices have 72. The extent is voxels times spacing:
    // 4·0.5, 3·2 and 2·1.5.
    ImageDescriptor d(PixelType::Short, Eigen::Vector3i(4, 3, 2), 3);
    d.setSpacing(Eigen::Vector3d(0.5, 2.0, 1.5), true);
    EXPECT_EQ(d.sliceElements(), 36u);
    EXPECT_EQ(d.numberOfElements(), 72u);
    EXPECT_EQ(d.extent(), Eigen::Vector3d(2.0, 6.0, 3.0));
    EXPECT_EQ(d.dimension(), 3);
    EXPECT_TRUE(d.isMetric);

    d.setDimensions(Eigen::Vector3i(4, 3, 1), 1);
    EXPECT_EQ(d.dimension(), 2);
}

TEST(ImageDescriptorTest, AGridWithoutVoxelsOrChannelsHasNoElements)
{
    // In the last case the two negative sizes multiply to a positive 12, so testing the sign of
    // the product alone would not catch it.
    for (const Eigen::Vector4i& dims : {Eigen::Vector4i(0, 3, 2, 1), Eigen::Vector4i(4, 0, 2, 1),
                                        Eigen::Vector4i(4, 3, 0, 1), Eigen::Vector4i(4, 3, 2, 0),
                                        Eigen::Vector4i(-4, -3, 2, 1)})
    {
        SCOPED_TRACE(dims.transpose());
        const ImageDescriptor d(PixelType::Float, dims.head<3>(), dims[3]);
        EXPECT_EQ(d.numberOfElements(), 0u);
    }
}
