/*
 * Checks the resampling of image sets onto given voxel grids, from an exact copy on the same grid
 * to interpolation on shifted and oblique ones. Each test builds a source grid and fills an image
 * over it, then runs the algorithm through a helper that takes the output set out, and reads the
 * raw elements back. Expected values come from hand-worked averages or from a linear function that
 * interpolation must reproduce. The last tests cover how images pair with grids and which inputs
 * end in an error without output.
 */
#include "platform/algorithms/ImageResamplingAlgorithm.h"

#include "platform/core/ScopedLogCapture.h"
#include "platform/image/SharedImageSet.h"
#include "platform/image/TypedImage.h"

#include <Eigen/Geometry>
#include <gtest/gtest.h>

#include <random>

namespace Revududu
{
namespace
{
// Takes the geometry from `grid` but the pixel type from T. `values` holds interleaved channels
// and must not exceed width × height × slices × channels, as the copy has no bound of its own. The
// image is constructed with the inverse of matrixToWorld.
template <class T>
std::shared_ptr<SharedImage> image(const ImageDescriptorWorld& grid, int channels, const std::vector<T>& values)
{
    ImageDescriptor d = grid;
    d.pixelType = Utils::pixelTypeId<T>();
    d.channels = channels;
    auto mem = std::make_shared<TypedImage<T>>(d);
    std::copy(values.begin(), values.end(), mem->pointer());
    return std::make_shared<SharedImage>(std::move(mem), Eigen::Matrix4d(grid.matrixToWorld.inverse()));
}

ImageDescriptorWorld gridOf(const Eigen::Vector3i& dims, const Eigen::Vector3d& spacing,
                            const Eigen::Matrix4d& toWorld = Eigen::Matrix4d::Identity())
{
    ImageDescriptor d(PixelType::Float, dims, 1);
    d.setSpacing(spacing, true);
    return {d, toWorld};
}

// Uses EXPECT because gtest's ASSERT macros need a function returning void. Ownership passes from
// the Data pointer to the typed one, and a null output stays null, so callers assert on the result
// before using it.
std::unique_ptr<SharedImageSet> resample(SharedImageSet& set, std::vector<ImageDescriptorWorld> grids, bool keepType)
{
    ImageResamplingAlgorithm algorithm(set, std::move(grids));
    algorithm.keepPixelType.setValue(keepType);
    algorithm.compute();
    EXPECT_EQ(algorithm.status(), Algorithm::Success);
    std::unique_ptr<Data> output = algorithm.takeOutput().extractFirst(DataKind::Image);
    return std::unique_ptr<SharedImageSet>(dynamic_cast<SharedImageSet*>(output.release()));
}

// The pointer belongs to the set and is valid only while that lives. T must match the stored pixel
// type, or the cast gives null.
template <class T>
const T* elements(const SharedImageSet& set, int index = 0)
{
    return dynamic_cast<const TypedImage<T>*>(set.get(index)->mem())->pointer();
}

TEST(ImageResamplingAlgorithm, TheSameGridCopiesEveryChannelExactly)
{
    const Eigen::Matrix4d pose = Eigen::Affine3d(Eigen::Translation3d(3, 1, -2) * Eigen::AngleAxisd(0.7, Eigen::Vector3d(1, 2, 3).normalized())).matrix();
    const ImageDescriptorWorld grid = gridOf({5, 4, 3}, {0.7, 1.1, 2.0}, pose);
    std::vector<float> values(5 * 4 * 3 * 2);
    std::mt19937 random(3);
    for (float& v : values)
        v = std::uniform_real_distribution<float>(-100, 100)(random);
    SharedImageSet set;
    set.add(image(grid, 2, values));
    auto out = resample(set, {grid}, true);
    ASSERT_TRUE(out);
    const SharedImage& result = *out->get(0);
    EXPECT_EQ(result.descriptor().channels, 2);
    EXPECT_EQ(result.descriptor().spacing, grid.spacing);
    EXPECT_TRUE(result.matrixToWorld().isApprox(pose));
    // Exact equality is required: on an identical grid, even an oblique one, the position
    // arithmetic must not blend neighbouring voxels.
    EXPECT_TRUE(std::equal(values.begin(), values.end(), elements<float>(*out)));
}

TEST(ImageResamplingAlgorithm, AHalfVoxelShiftAveragesNeighboursAndOutsideIsZero)
{
    const ImageDescriptorWorld source = gridOf({4, 1, 1}, {2, 2, 2});
    SharedImageSet set;
    set.add(image<unsigned char>(source, 1, {10, 21, 30, 40}));
    // Shifted by half a voxel (1 mm) along x, and one voxel longer on each side.
    const ImageDescriptorWorld target =
        gridOf({6, 1, 1}, {2, 2, 2}, Eigen::Affine3d(Eigen::Translation3d(-1, 0, 0)).matrix());
    // Keeping the byte type rounds the averages: (10 + 21) / 2 = 15.5 becomes 16 and (21 + 30) / 2
    // = 25.5 becomes 26, where truncation would give 15 and 25. The float run below shows the
    // unrounded values.
    auto kept = resample(set, {target}, true);
    ASSERT_TRUE(kept);
    EXPECT_EQ(kept->get(0)->descriptor().pixelType, PixelType::UnsignedByte);
    const unsigned char* k = elements<unsigned char>(*kept);
    // Centres at source index −1.5 (outside), −0.5 (on the edge), 0.5, 1.5, 2.5 and 3.5 (edge).
    EXPECT_EQ(std::vector<int>(k, k + 6), (std::vector<int>{0, 10, 16, 26, 35, 40}));
    auto floats = resample(set, {target}, false);
    ASSERT_TRUE(floats);
    EXPECT_EQ(floats->get(0)->descriptor().pixelType, PixelType::Float);
    const float* f = elements<float>(*floats);
    EXPECT_EQ(std::vector<float>(f, f + 6), (std::vector<float>{0, 10, 15.5f, 25.5f, 35, 40}));
}

TEST(ImageResamplingAlgorithm, ALinearRampSurvivesAnObliqueGrid)
{
    const ImageDescriptorWorld source = gridOf({20, 18, 16}, {1.0, 1.2, 1.5});
    auto ramp = [](const Eigen::Vector3d& p) { return 2.0 * p.x() - 0.5 * p.y() + 3.0 * p.z() + 7.0; };
    std::vector<double> values;
    for (int z = 0; z < 16; ++z)
        for (int y = 0; y < 18; ++y)
            for (int x = 0; x < 20; ++x)
                values.push_back(ramp((source.pixelToWorldMatrix() * Eigen::Vector4d(x, y, z, 1)).head<3>()));
    SharedImageSet set;
    set.add(image(source, 1, values));
    // Both grids are centred on the origin. The target's outermost voxel centres lie about 6.7 mm
    // from it and the source's reach at least 9.5 mm along each axis, so no rotation brings the
    // border into play.
    const ImageDescriptorWorld target = gridOf({9, 8, 7}, {0.9, 1.3, 1.1},
                                               Eigen::Affine3d(Eigen::AngleAxisd(0.5, Eigen::Vector3d(1, 1, 0).normalized())).matrix());
    auto out = resample(set, {target}, true);
    ASSERT_TRUE(out);
    EXPECT_EQ(out->get(0)->descriptor().pixelType, PixelType::Double);
    // Linear interpolation reproduces a linear function, which leaves only rounding; the double
    // pixels make the 1e-9 bound possible.
    const double* r = elements<double>(*out);
    for (int z = 0; z < 7; ++z)
        for (int y = 0; y < 8; ++y)
            for (int x = 0; x < 9; ++x)
                EXPECT_NEAR(*r++, ramp((target.pixelToWorldMatrix() * Eigen::Vector4d(x, y, z, 1)).head<3>()), 1e-9);
}

TEST(ImageResamplingAlgorithm, ImageIGoesOntoGridIOrTheLast)
{
    const ImageDescriptorWorld source = gridOf({2, 2, 2}, {1, 1, 1});
    SharedImageSet set;
    for (int i = 0; i < 3; ++i)
        set.add(image<short>(source, 1, std::vector<short>(8, short(i))));
    // Two grids for three images: image 2 has no grid of its own and reuses grid 1.
    auto out = resample(set, {gridOf({3, 1, 1}, {1, 1, 1}), gridOf({1, 2, 1}, {1, 1, 1})}, true);
    ASSERT_TRUE(out);
    ASSERT_EQ(out->size(), 3);
    EXPECT_EQ(out->get(0)->descriptor().dimensions(), Eigen::Vector3i(3, 1, 1));
    EXPECT_EQ(out->get(1)->descriptor().dimensions(), Eigen::Vector3i(1, 2, 1));
    EXPECT_EQ(out->get(2)->descriptor().dimensions(), Eigen::Vector3i(1, 2, 1));
    // Image 2 is filled with 2, so this value shows that its own voxels were resampled and only
    // the grid was shared.
    EXPECT_EQ(elements<short>(*out, 2)[1], 2);
}

TEST(ImageResamplingAlgorithm, FailsWithoutImageGridOrVoxels)
{
    const ImageDescriptorWorld grid = gridOf({2, 2, 2}, {1, 1, 1});
    SharedImageSet empty, withImage, withoutVoxels;
    withImage.add(image<float>(grid, 1, std::vector<float>(8, 1.f)));
    // A width of zero gives an image that is present in the set but has no voxels.
    withoutVoxels.add(image<float>(gridOf({0, 2, 2}, {1, 1, 1}), 1, {}));
    const std::vector<std::pair<SharedImageSet*, std::vector<ImageDescriptorWorld>>> cases = {
        {&empty, {grid}}, {&withImage, {}}, {&withoutVoxels, {grid}}};
    for (const auto& [set, grids] : cases)
    {
        ImageResamplingAlgorithm algorithm(*set, grids);
        // A new capture for each case, so exactly one error must come from each compute().
        ScopedLogCapture log;
        algorithm.compute();
        EXPECT_EQ(algorithm.status(), Algorithm::Error);
        EXPECT_TRUE(algorithm.takeOutput().empty());
        EXPECT_EQ(log.messages(Log::Error).size(), 1u);
    }
}
}    // namespace
}    // namespace Revududu
