/*
 * Checks that splitChannels turns a set with one three-channel image into three single-channel
 * sets that keep the channel order, the grid and the world matrix, and that an empty set gives an
 * empty result. The values are built so that each one tells its channel and voxel.
 */
#include "imageutils/SplitChannels.h"

#include "platform/core/ScopedLogCapture.h"
#include "platform/image/SharedImageSet.h"
#include "platform/image/TypedImage.h"

#include <gtest/gtest.h>

#include <Eigen/LU>

using namespace Revududu;
using namespace Revududu::RivizedPluginUtils;

TEST(SplitChannelsTest, ThreeChannelsGiveThreeSetsInOrderOnTheSameGrid)
{
    ImageDescriptor d(PixelType::Float, Eigen::Vector3i(4, 3, 2), 3);
    d.setSpacing({0.5, 1.0, 2.5}, true);
    auto mem = std::make_shared<TypedImage<float>>(d);
    // The hundreds give the channel and the rest the voxel: i = 7 is channel 7 % 3 = 1 of voxel 7
    // / 3 = 2 and holds 102. The 24 voxels keep the two parts from overlapping.
    for (std::size_t i = 0; i < mem->size(); ++i)
        mem->pointer()[i] = float(i % 3) * 100.0f + float(i / 3);
    Eigen::Matrix4d toWorld = Eigen::Matrix4d::Identity();
    toWorld.block<3, 1>(0, 3) = Eigen::Vector3d(7, -2, 3);
    SharedImageSet images;
    images.add(std::make_shared<SharedImage>(mem, toWorld.inverse()));

    const std::vector<std::unique_ptr<SharedImageSet>> channels = splitChannels(images);
    ASSERT_EQ(channels.size(), 3u);
    for (std::size_t c = 0; c < 3; ++c)
    {
        SCOPED_TRACE(c);
        ASSERT_EQ(channels[c]->size(), 1);
        const SharedImage& image = *channels[c]->get(0);
        EXPECT_EQ(image.descriptor().channels, 1);
        EXPECT_EQ(image.descriptor().dimensions(), d.dimensions());
        EXPECT_EQ(image.descriptor().spacing, d.spacing);
        EXPECT_TRUE(image.matrixToWorld().isApprox(toWorld));
        const auto* values = dynamic_cast<const TypedImage<float>*>(image.mem());
        ASSERT_TRUE(values);
        for (std::size_t v = 0; v < values->size(); ++v)
            ASSERT_EQ(values->pointer()[v], float(c) * 100.0f + float(v)) << v;
    }
    // The source set must still have its three channels after the split.
    EXPECT_EQ(images.get(0)->descriptor().channels, 3);
}

TEST(SplitChannelsTest, AnEmptySetGivesNoSets)
{
    ScopedLogCapture log;
    SharedImageSet empty;
    EXPECT_TRUE(splitChannels(empty).empty());
}
