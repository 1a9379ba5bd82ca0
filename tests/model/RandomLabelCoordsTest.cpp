/*
 * Checks getRandomLabelCoords, which picks the selected voxels of a label image and returns a
 * sample of their centres in world coordinates. The last argument scales the selected volume in
 * mm³ into the number of points, and at 1.0 with 1-mm voxels every selected voxel is returned in
 * scan order. LabelImage builds the shared image and gives typed access to its pixels; each test
 * fills these first and then calls the function. Several tests map the points back to pixel
 * coordinates to see which voxels they came from.
 */
#include "model/RandomLabelCoords.h"

#include "platform/image/SharedImage.h"
#include "platform/image/TypedImage.h"

#include <gtest/gtest.h>

#include <Eigen/Geometry>

#include <cmath>
#include <limits>
#include <memory>
#include <vector>

using namespace Revududu;
using Revududu::RivizedPluginUtils::getRandomLabelCoords;

namespace
{
template <class T>
struct LabelImage
{
    std::unique_ptr<SharedImage> image;
    // Points into the memory image that the shared image hands out and owns nothing. The cast
    // leaves it null when T does not fit the pixel type. Moving a LabelImage keeps it valid,
    // because the shared image stays at its place on the heap.
    TypedImage<T>* mem = nullptr;

    LabelImage(PixelType type, const Eigen::Vector3i& size, int channels, const Eigen::Vector3d& spacing,
               const Eigen::Matrix4d& toWorld = Eigen::Matrix4d::Identity())
    {
        ImageDescriptor d(type, size, channels);
        d.spacing = spacing;
        image = std::make_unique<SharedImage>(ImageDescriptorWorld(d, toWorld));
        mem = dynamic_cast<TypedImage<T>*>(image->mem());
    }

    T& at(int x, int y, int z, int c = 0)
    {
        const ImageDescriptor& d = mem->descriptor();
        // x runs fastest, then y, then z, with the channels of one voxel side by side. In a 6 x 6
        // x 6 image of one channel, voxel (5, 5, 5) is element (5 * 6 + 5) * 6 + 5 = 215, the last
        // of 216. Widening z first keeps the whole product in size_t.
        return mem->pointer()[((std::size_t(z) * d.height + y) * d.width + x) * d.channels + c];
    }
};

// A 1-mm uint8 image of 20 x 10 x 10 voxels with the first `selected` voxels (scan order) set.
LabelImage<unsigned char> firstVoxelsSelected(int selected)
{
    LabelImage<unsigned char> label(PixelType::UnsignedByte, {20, 10, 10}, 1, Eigen::Vector3d::Ones());
    for (int i = 0; i < selected; ++i)
        label.mem->pointer()[i] = 1;
    return label;
}

Eigen::Vector3d voxelCentre(const SharedImage& image, int x, int y, int z)
{
    // The fourth component 1 makes the translation of the matrix apply. Whole pixel coordinates
    // stand for voxel centres here, with no half-voxel offset.
    return (image.descriptorWorld().pixelToWorldMatrix() * Eigen::Vector4d(x, y, z, 1)).head<3>();
}
}    // namespace

TEST(RandomLabelCoordsTest, OnePointPerMillilitreAtLeastOne)
{
    struct Case
    {
        int selected;
        std::size_t points;
    };
    // With 1 mm³ per voxel and a factor of 0.001, 2000 voxels give 2 points and 1999 give 1.999,
    // cut down to 1. 500 voxels give 0.5, which is raised to 1, but an empty selection stays at 0.
    for (const Case c : {Case{2000, 2}, Case{1999, 1}, Case{500, 1}, Case{1, 1}, Case{0, 0}})
    {
        const LabelImage<unsigned char> label = firstVoxelsSelected(c.selected);
        EXPECT_EQ(getRandomLabelCoords(*label.image, 0, 0, 0, 0.001).size(), c.points) << c.selected << " voxels";
    }
}

TEST(RandomLabelCoordsTest, VoxelVolumeCountsTowardsTheSampleSize)
{
    // 500 voxels of 8 mm³ are 4000 mm³, and times 0.001 that makes 4 points. Counting voxels alone
    // would give 0.5 and so a single point.
    LabelImage<unsigned char> label(PixelType::UnsignedByte, {10, 10, 10}, 1, {2.0, 2.0, 2.0});
    for (int i = 0; i < 500; ++i)
        label.mem->pointer()[i] = 7;
    EXPECT_EQ(getRandomLabelCoords(*label.image, 0, 0, 0, 0.001).size(), 4u) << "500 voxels of 8 mm³";
}

TEST(RandomLabelCoordsTest, FractionOneGivesEverySelectedVoxelInScanOrderInWorld)
{
    // The rotation and shift make sure that points left in pixel coordinates, or only scaled by
    // the spacing, would not pass.
    Eigen::Matrix4d toWorld = Eigen::Matrix4d::Identity();
    toWorld.topLeftCorner<3, 3>() = Eigen::AngleAxisd(0.4, Eigen::Vector3d::UnitZ()).toRotationMatrix();
    toWorld.topRightCorner<3, 1>() = Eigen::Vector3d(10, -5, 3);
    LabelImage<short> label(PixelType::Short, {4, 3, 2}, 1, Eigen::Vector3d::Ones(), toWorld);
    // Listed in scan order, at buffer elements 3, 9, 12 and 18, because the points are compared
    // with this list position by position. Keep that order when adding voxels.
    const std::vector<Eigen::Vector3i> selected = {{3, 0, 0}, {1, 2, 0}, {0, 0, 1}, {2, 1, 1}};
    for (const Eigen::Vector3i& v : selected)
        label.at(v.x(), v.y(), v.z()) = 3;
    label.at(2, 2, 1) = -4;    // signed values count only above 0

    const std::vector<Eigen::Vector3d> points = getRandomLabelCoords(*label.image, 0, 0, 0, 1.0);
    ASSERT_EQ(points.size(), selected.size());
    for (std::size_t i = 0; i < selected.size(); ++i)
        EXPECT_LT((points[i] - voxelCentre(*label.image, selected[i].x(), selected[i].y(), selected[i].z())).norm(),
                  1e-12);
}

TEST(RandomLabelCoordsTest, RepeatedCallsGiveTheSamePoints)
{
    const LabelImage<unsigned char> label = firstVoxelsSelected(1500);
    // 1500 voxels of 1 mm³ times 0.01 give 15 points, a true subset, so equal results show that
    // the choice itself repeats. The three middle arguments differ between the two calls and must
    // not change the points.
    const std::vector<Eigen::Vector3d> first = getRandomLabelCoords(*label.image, 1, 2, 3, 0.01);
    ASSERT_EQ(first.size(), 15u);
    EXPECT_EQ(getRandomLabelCoords(*label.image, 4, 5, 6, 0.01), first);
}

TEST(RandomLabelCoordsTest, OneChannelImagesTestEachVoxelItself)
{
    LabelImage<unsigned char> label(PixelType::UnsignedByte, {6, 6, 6}, 1, Eigen::Vector3d::Ones());
    for (int z = 2; z < 4; ++z)
        for (int y = 1; y < 3; ++y)
            for (int x = 3; x < 5; ++x)
                label.at(x, y, z) = 1;
    label.at(5, 5, 5) = 1;    // the last voxel: its own element is the last of the buffer

    const std::vector<Eigen::Vector3d> points = getRandomLabelCoords(*label.image, 0, 0, 0, 1.0);
    // The block holds 2 * 2 * 2 = 8 voxels, and the single corner voxel makes 9.
    ASSERT_EQ(points.size(), 9u);
    // The last point is left out: scan order puts the corner voxel there, and it lies outside the
    // block.
    for (std::size_t i = 0; i + 1 < points.size(); ++i)
    {
        const Eigen::Vector3d pixel =
            (label.image->descriptorWorld().worldToPixelMatrix() * points[i].homogeneous()).head<3>();
        // The block covers x 3 to 4, y 1 to 2 and z 2 to 3. Limits half a voxel further out absorb
        // the rounding of the matrix product and still exclude each neighbouring voxel.
        EXPECT_TRUE(pixel.x() > 2.5 && pixel.x() < 4.5 && pixel.y() > 0.5 && pixel.y() < 2.5 && pixel.z() > 1.5 &&
                    pixel.z() < 3.5)
            << "outside the block: " << pixel.transpose();
    }
    EXPECT_LT((points.back() - voxelCentre(*label.image, 5, 5, 5)).norm(), 1e-12);
}

TEST(RandomLabelCoordsTest, ImagesOfSeveralChannelsTestChannelOne)
{
    // Channels count from 0, so the second one decides. Voxel 0 is set only in the first channel
    // and must be missed; voxel 2 is set only in the second and must be found.
    LabelImage<unsigned char> label(PixelType::UnsignedByte, {3, 1, 1}, 2, Eigen::Vector3d::Ones());
    label.at(0, 0, 0, 0) = 1;    // channel 0 is not looked at
    label.at(2, 0, 0, 1) = 1;
    const std::vector<Eigen::Vector3d> points = getRandomLabelCoords(*label.image, 0, 0, 0, 1.0);
    ASSERT_EQ(points.size(), 1u);
    EXPECT_LT((points[0] - voxelCentre(*label.image, 2, 0, 0)).norm(), 1e-12);
}

// Each pixel type against its rule: one image of 5 voxels per case, the expected selection
// per voxel.
template <class T>
void expectSelection(PixelType type, const std::vector<T>& values, const std::vector<bool>& expected)
{
    LabelImage<T> label(type, {int(values.size()), 1, 1}, 1, Eigen::Vector3d::Ones());
    // A null pointer here means T does not match the memory type of this pixel type. The assertion
    // leaves only this helper, and the calling test goes on with its next pixel type.
    ASSERT_NE(label.mem, nullptr);
    for (std::size_t i = 0; i < values.size(); ++i)
        label.mem->pointer()[i] = values[i];
    const std::vector<Eigen::Vector3d> points = getRandomLabelCoords(*label.image, 0, 0, 0, 1.0);
    std::vector<bool> selected(values.size(), false);
    for (const Eigen::Vector3d& p : points)
    {
        const Eigen::Vector4d pixel = label.image->descriptorWorld().worldToPixelMatrix() * p.homogeneous();
        // Rounding turns the recovered x back into the voxel index, for example 2.9999999 into 3.
        // Marking flags leaves the order of the points unchecked here.
        selected[std::size_t(std::lround(pixel.x()))] = true;
    }
    EXPECT_EQ(selected, expected) << "pixel type " << int(type);
}

TEST(RandomLabelCoordsTest, EveryPixelTypeSelectsByItsOwnRule)
{
    const double nan = std::numeric_limits<double>::quiet_NaN();
    const std::vector<bool> signedRule = {false, true, false, true, false};
    expectSelection<char>(PixelType::Byte, {0, 1, -1, 127, -128}, signedRule);
    expectSelection<short>(PixelType::Short, {0, 1, -1, 32767, -32768}, signedRule);
    expectSelection<int>(PixelType::Int, {0, 1, -1, 2147483647, -2147483647}, signedRule);
    const std::vector<bool> unsignedRule = {false, true, true, true, false};
    expectSelection<unsigned char>(PixelType::UnsignedByte, {0, 1, 2, 255, 0}, unsignedRule);
    expectSelection<unsigned short>(PixelType::UnsignedShort, {0, 1, 2, 65535, 0}, unsignedRule);
    expectSelection<unsigned int>(PixelType::UnsignedInt, {0, 1, 2, 4294967295u, 0}, unsignedRule);
    // Real values must lie strictly above 0.5: 0.5 itself is not selected while 0.50001 is. NaN
    // fails every ordered comparison and is not selected either.
    const std::vector<bool> realRule = {false, true, false, true, false};
    // Half-float images are filled through float as well, so both types share one set of values.
    for (PixelType type : {PixelType::Float, PixelType::HalfFloat})
        expectSelection<float>(type, {0.5f, 0.50001f, 0.4f, 3.0f, float(nan)}, realRule);
    expectSelection<double>(PixelType::Double, {0.5, 0.5000000001, -1.0, 3.0, nan}, realRule);
}

TEST(RandomLabelCoordsTest, AnImageWithoutMemoryCopyGivesNoPoint)
{
    const SharedImage gpuOnly(std::make_shared<GlImage>(ImageDescriptor(PixelType::UnsignedByte, {4, 4, 4}, 1)));
    EXPECT_TRUE(getRandomLabelCoords(gpuOnly, 0, 0, 0, 1.0).empty());
}
