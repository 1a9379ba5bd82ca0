// Resampling onto a grid by the host's trilinear resampling: exact on the same grid, the mean
// of neighbours half a voxel off, 0 outside, the pixel type kept; the caller's image stays the
// caller's.
#include "imageutils/ResampleTo.h"

#include "platform/core/ScopedLogCapture.h"
#include "platform/image/SharedImageSet.h"
#include "platform/image/TypedImage.h"

#include <gtest/gtest.h>

#include <memory>
#include <vector>

using namespace Revududu;
using namespace Revududu::RivizedPluginUtils;

namespace
{
// A row of voxels of 2 mm holding values(x), centred on the origin.
template <class T>
std::shared_ptr<SharedImage> row(const std::vector<T>& values)
{
    ImageDescriptor d(Utils::pixelTypeId<T>(), Eigen::Vector3i(int(values.size()), 1, 1), 1);
    d.setSpacing(Eigen::Vector3d(2, 2, 2), true);
    auto mem = std::make_shared<TypedImage<T>>(d);
    std::copy(values.begin(), values.end(), mem->pointer());
    return std::make_shared<SharedImage>(mem);
}

template <class T>
std::vector<T> values(const SharedImage& image)
{
    const auto& typed = dynamic_cast<const TypedImage<T>&>(*image.mem());
    return std::vector<T>(typed.pointer(), typed.pointer() + typed.size());
}

// The image's grid with its matrix to world moved along x.
ImageDescriptorWorld shifted(const SharedImage& image, double x, int width)
{
    ImageDescriptorWorld grid = image.descriptorWorld();
    grid.width = width;
    grid.matrixToWorld(0, 3) += x;
    return grid;
}
}    // namespace

TEST(ResampleToTest, TheSameGridCopiesAHalfVoxelShiftAveragesNeighboursAndOutsideIsZero)
{
    const auto image = row<float>({1, 3, 7, 15});
    const std::unique_ptr<SharedImage> same = resampleTo(*image, image->descriptorWorld());
    ASSERT_TRUE(same);
    EXPECT_EQ(values<float>(*same), values<float>(*image));
    EXPECT_EQ(same->descriptorWorld().pixelToWorldMatrix(), image->descriptorWorld().pixelToWorldMatrix());

    // Six voxels half a voxel (1 mm) off the source's centres (−3, −1, 1, 3): at −4 and 4 on
    // the edge of its extent (the edge voxel's value), at 6 beyond it.
    const std::unique_ptr<SharedImage> half = resampleTo(*image, shifted(*image, 1.0, 6));
    ASSERT_TRUE(half);
    EXPECT_EQ(half->descriptor().dimensions(), Eigen::Vector3i(6, 1, 1));
    EXPECT_EQ(values<float>(*half), (std::vector<float>{1, 2, 5, 11, 15, 0}));
}

TEST(ResampleToTest, ThePixelTypeIsKeptAndValuesRoundedByTheEnginesRule)
{
    SharedImageSet set;
    set.add(row<unsigned char>({0, 5, 250}));
    const std::unique_ptr<SharedImageSet> resampled = resampleTo(set, shifted(*set.get(0), 1.0, 3));
    ASSERT_TRUE(resampled);
    ASSERT_EQ(resampled->size(), 1);
    EXPECT_EQ(resampled->get(0)->descriptor().pixelType, PixelType::UnsignedByte);
    // 2.5 and 127.5 round half away from zero.
    EXPECT_EQ(values<unsigned char>(*resampled->get(0)), (std::vector<unsigned char>{3, 128, 250}));
}

TEST(ResampleToTest, TheCallersImageSurvivesUnchangedAndNothingComesOfNoVoxels)
{
    const auto image = row<float>({1, 3, 7, 15});
    const std::weak_ptr<SharedImage> watch = image;
    {
        const std::unique_ptr<SharedImage> resampled = resampleTo(*image, shifted(*image, 1.0, 4));
        ASSERT_TRUE(resampled);
        EXPECT_NE(resampled.get(), image.get());
    }
    EXPECT_EQ(image.use_count(), 1);
    EXPECT_EQ(values<float>(*image), (std::vector<float>{1, 3, 7, 15}));

    EXPECT_FALSE(resampleTo(*image, shifted(*image, 0.0, 0)));
    SharedImageSet empty;
    ScopedLogCapture log;
    EXPECT_FALSE(resampleTo(empty, image->descriptorWorld()));
    EXPECT_EQ(log.messages(Log::Error).size(), 1u);
}
