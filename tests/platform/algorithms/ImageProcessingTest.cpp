/*
 * Pads a small two-channel image with zeros and compares each element of the padded buffer with a
 * value worked out from its source coordinates, with and without slice padding; a negative pad
 * count must yield no image.
 */
#include "platform/algorithms/ImageProcessing.h"

#include "platform/image/TypedImage.h"

#include <gtest/gtest.h>

#include <numeric>

namespace Revududu
{
namespace
{
TEST(ImageProcessingCreatePadded, SurroundsEveryVoxelAndChannelWithZeros)
{
    ImageDescriptor d(PixelType::Short, {3, 2, 2}, 2);
    d.setSpacing({0.5, 2.0, 3.0}, true);
    d.shift = 4.0;
    TypedImage<short> image(d);
    // Numbering starts at 1, so no source element can pass for zero padding.
    std::iota(image.pointer(), image.pointer() + image.size(), short(1));

    for (const bool padSlices : {true, false})
    {
        std::unique_ptr<MemImage> padded = ImageProcessing::createPadded(image, ImageProcessing::PaddingMode::Zero, 2, 1, padSlices);
        ASSERT_TRUE(padded);
        const ImageDescriptor& p = padded->descriptor();
        const int slicesBefore = padSlices ? 2 : 0;
        // Two voxels go before and one after each padded axis: 3 + 2 + 1 = 6 wide and 2 + 2 + 1 =
        // 5 high.
        EXPECT_EQ(p.dimensions(), Eigen::Vector3i(6, 5, padSlices ? 5 : 2));
        EXPECT_EQ(p.pixelType, PixelType::Short);
        EXPECT_EQ(p.channels, 2);
        EXPECT_EQ(p.spacing, d.spacing);
        EXPECT_EQ(p.shift, 4.0);
        const short* out = dynamic_cast<const TypedImage<short>*>(padded.get())->pointer();
        for (int z = 0; z < p.slices; ++z)
            for (int y = 0; y < p.height; ++y)
                for (int x = 0; x < p.width; ++x)
                    for (int c = 0; c < 2; ++c)
                    {
                        const int sx = x - 2, sy = y - 2, sz = z - slicesBefore;
                        const bool inside = sx >= 0 && sx < 3 && sy >= 0 && sy < 2 && sz >= 0 && sz < 2;
                        // Recomputes the fill with channels interleaved and x running fastest:
                        // source voxel (1, 0, 1), channel 1 holds 1 + 1 + 2·(1 + 3·(0 + 2·1)) =
                        // 16.
                        const short expected = inside ? short(1 + c + 2 * (sx + 3 * (sy + 2 * sz))) : short(0);
                        EXPECT_EQ(*out++, expected) << x << y << z << c;
                    }
    }
}

TEST(ImageProcessingCreatePadded, RefusesNegativeCounts)
{
    TypedImage<float> image(ImageDescriptor(PixelType::Float, {2, 2, 2}, 1));
    EXPECT_FALSE(ImageProcessing::createPadded(image, ImageProcessing::PaddingMode::Zero, -1, 1, true));
}
}    // namespace
}    // namespace Revududu
