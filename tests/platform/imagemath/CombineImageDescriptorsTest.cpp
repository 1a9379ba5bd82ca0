/*
 * Checks how the descriptors of several operands combine into the descriptor of a result. Operands
 * of size 1 x 1 x 1 act as constants and give way to the grid of a larger image. The flag chooses
 * between matching the channel counts and joining them, and a given pixel type overrides the
 * derived one.
 */
#include "platform/imagemath/CombineImageDescriptors.h"

#include <gtest/gtest.h>

using namespace Revududu;
using Revududu::ImageMath::internal::combineImageDescriptors;

TEST(CombineImageDescriptorsTest, TheGridComesFromTheFirstImageAndChannelsMergeOrAdd)
{
    ImageDescriptor image(PixelType::UnsignedByte, Eigen::Vector3i(8, 4, 2), 3);
    image.setSpacing(Eigen::Vector3d(0.5, 0.5, 2.0), true);
    image.shift = 1.0;
    const ImageDescriptor constant(PixelType::Double, Eigen::Vector3i::Ones(), 1);
    const ImageDescriptor vector(PixelType::Double, Eigen::Vector3i::Ones(), 3);

    // The constant comes first in the list, yet dimensions, spacing and shift are those of the
    // image.
    const ImageDescriptor sum = combineImageDescriptors({constant, image}, false, std::nullopt);
    EXPECT_EQ(sum.dimensions(), image.dimensions());
    EXPECT_EQ(sum.spacing, image.spacing);
    EXPECT_EQ(sum.shift, 1.0);
    EXPECT_EQ(sum.channels, 3);    // a one-channel constant matches any count
    EXPECT_EQ(sum.pixelType, PixelType::Double);

    const ImageDescriptor product = combineImageDescriptors({image, vector}, false, PixelType::Float);
    EXPECT_EQ(product.channels, 3);
    EXPECT_EQ(product.pixelType, PixelType::Float);

    // Joining adds the channel counts: 3 + 1 + 3 = 7.
    const ImageDescriptor joined = combineImageDescriptors({image, constant, vector}, true, std::nullopt);
    EXPECT_EQ(joined.channels, 7);
    EXPECT_EQ(joined.dimensions(), image.dimensions());

    const ImageDescriptor constants = combineImageDescriptors({constant, vector}, true, std::nullopt);
    EXPECT_EQ(constants.dimensions(), Eigen::Vector3i::Ones());
    EXPECT_EQ(constants.channels, 4);
}
