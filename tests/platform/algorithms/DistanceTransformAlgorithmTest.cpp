/*
 * Checks a signed distance image computed from a segmentation: negative inside the object,
 * positive outside, in mm from the boundary between them. The volumes are filled from a function
 * of the voxel position, so the right answer follows from a formula. The tests of exact values go
 * through a helper that computes, checks for success and hands back a copy of the single result
 * image; the tests of several images and of refused input drive the algorithm themselves. In each
 * case compute() has to run before the status and the output are read.
 */
#include "platform/algorithms/DistanceTransformAlgorithm.h"

#include "platform/core/ScopedLogCapture.h"
#include "platform/image/SharedImageSet.h"
#include "platform/image/TypedImage.h"

#include <Eigen/Geometry>
#include <gtest/gtest.h>

#include <functional>

namespace Revududu
{
namespace
{
/// A single-image set of type T, its voxel value a function of the voxel's centred position
/// (mm), placed by `toWorld`.
template <class T>
std::unique_ptr<SharedImageSet> segmentation(const Eigen::Vector3i& dims, const Eigen::Vector3d& spacing,
                                             const std::function<T(const Eigen::Vector3d&)>& value,
                                             const Eigen::Matrix4d& toWorld = Eigen::Matrix4d::Identity())
{
    ImageDescriptor d(Utils::pixelTypeId<T>(), dims, 1);
    d.setSpacing(spacing, true);
    auto mem = std::make_shared<TypedImage<T>>(d);
    // This grid has an identity pose, so `value` sees positions relative to the volume's centre
    // and `toWorld` never changes which voxels are object. With 12 voxels at spacing 0.5, index 0
    // lies at (0 - 5.5) * 0.5 = -2.75 mm.
    const ImageDescriptorWorld grid(d, Eigen::Matrix4d::Identity());
    // One running pointer is enough because the loops follow the memory order: x fastest, then y,
    // then z.
    T* out = mem->pointer();
    for (int z = 0; z < dims.z(); ++z)
        for (int y = 0; y < dims.y(); ++y)
            for (int x = 0; x < dims.x(); ++x)
                *out++ = value((grid.pixelToWorldMatrix() * Eigen::Vector4d(x, y, z, 1)).head<3>());
    auto set = std::make_unique<SharedImageSet>();
    // The image is constructed with the world-to-image matrix, hence the inverse.
    set->add(std::make_shared<SharedImage>(std::move(mem), Eigen::Matrix4d(toWorld.inverse())));
    return set;
}

std::unique_ptr<SharedImage> transform(SharedImageSet& set)
{
    DistanceTransformAlgorithm algorithm(set);
    algorithm.compute();
    // ASSERT macros need a void function, so a failure is only recorded here and the caller stops
    // on a null result.
    EXPECT_EQ(algorithm.status(), Algorithm::Success);
    std::unique_ptr<Data> output = algorithm.takeOutput().extractFirst(DataKind::Image);
    auto* images = dynamic_cast<SharedImageSet*>(output.get());
    if (!images || images->size() != 1)
        return nullptr;
    // The set dies with `output` on return, so the caller gets a copy of its own.
    return images->get(0)->clone();
}

TEST(DistanceTransformAlgorithm, BallAtAnisotropicSpacingGivesTheAnalyticSignedDistance)
{
    // The voxel centres reach 19.5 mm from the middle in x and y and 19 mm in z, so the 12 mm ball
    // is surrounded by background on all sides.
    const double radius = 12.0;
    const Eigen::Vector3d spacing(1.0, 1.0, 2.0);
    Eigen::Matrix4d pose = Eigen::Affine3d(Eigen::Translation3d(5, -3, 7) * Eigen::AngleAxisd(0.4, Eigen::Vector3d::UnitY())).matrix();
    auto set = segmentation<unsigned char>({40, 40, 20}, spacing,
                                           [&](const Eigen::Vector3d& p) { return p.norm() <= radius ? 1 : 0; }, pose);
    std::unique_ptr<SharedImage> distance = transform(*set);
    ASSERT_TRUE(distance);
    EXPECT_EQ(distance->descriptor().pixelType, PixelType::Float);
    EXPECT_EQ(distance->descriptor().dimensions(), Eigen::Vector3i(40, 40, 20));
    EXPECT_EQ(distance->descriptor().spacing, spacing);
    EXPECT_TRUE(distance->matrixToWorld().isApprox(pose));

    // The pose is left out again, which puts the voxel positions back into the centred frame the
    // ball was drawn in.
    const ImageDescriptorWorld grid(distance->descriptor(), Eigen::Matrix4d::Identity());
    const float* d = dynamic_cast<const TypedImage<float>*>(distance->mem())->pointer();
    double worst = 0.0, sum = 0.0;
    int count = 0;
    for (int z = 0; z < 20; ++z)
        for (int y = 0; y < 40; ++y)
            for (int x = 0; x < 40; ++x, ++d)
            {
                const double analytic = (grid.pixelToWorldMatrix() * Eigen::Vector4d(x, y, z, 1)).head<3>().norm() - radius;
                // Only voxels within 8 mm of the surface are compared; the innermost ones, about
                // 10.8 mm deep, are skipped.
                if (std::abs(analytic) > 8.0)
                    continue;
                // The sign is never ambiguous: x and y are half-integers and z is an odd integer,
                // so the squared norm ends in .5 and cannot equal 144.
                EXPECT_EQ(*d > 0, analytic > 0) << x << " " << y << " " << z;
                worst = std::max(worst, std::abs(*d - analytic));
                sum += std::abs(*d - analytic);
                ++count;
            }
    // A binary ball fixes its surface only to within a voxel along each axis.
    EXPECT_LE(worst, 0.5 * spacing.maxCoeff() + 0.5 * spacing.minCoeff());
    // The mean has a much tighter limit than the 1.5 mm allowed for a single voxel, so a general
    // offset of the distances would show here.
    EXPECT_LE(sum / count, 0.25);
}

TEST(DistanceTransformAlgorithm, VoxelsNextToTheBoundaryReadHalfAVoxel)
{
    // Object: x index ≤ 4 of a 12-voxel row at spacing 0.5, everything else background.
    auto set = segmentation<float>({12, 3, 3}, {0.5, 0.5, 0.5}, [](const Eigen::Vector3d& p) { return p.x() <= -0.5 ? 2.f : 0.f; });
    std::unique_ptr<SharedImage> distance = transform(*set);
    ASSERT_TRUE(distance);
    // Skips four rows of 12 voxels to reach y = 1, z = 1, the middle row.
    const float* row = dynamic_cast<const TypedImage<float>*>(distance->mem())->pointer() + 12 * 4;
    // The boundary lies halfway between indices 4 and 5, so index 0 reads -4.5 * 0.5 = -2.25 and
    // index 11 reads 6.5 * 0.5 = 3.25.
    const float expected[12] = {-2.25f, -1.75f, -1.25f, -0.75f, -0.25f, 0.25f, 0.75f, 1.25f, 1.75f, 2.25f, 2.75f, 3.25f};
    for (int x = 0; x < 12; ++x)
        EXPECT_FLOAT_EQ(row[x], expected[x]) << x;
}

TEST(DistanceTransformAlgorithm, EveryImageOfTheSetIsTransformed)
{
    auto set = segmentation<short>({8, 8, 8}, {1, 1, 1}, [](const Eigen::Vector3d& p) { return short(p.norm() < 2 ? -3 : 0); });
    // The second image differs in size, so its result can be told from the first one's. The shared
    // pointer keeps it alive after the temporary set is gone.
    set->add(segmentation<short>({6, 6, 6}, {1, 1, 1}, [](const Eigen::Vector3d& p) { return short(p.x() > 0); })->getShared(0));
    DistanceTransformAlgorithm algorithm(*set);
    algorithm.compute();
    ASSERT_EQ(algorithm.status(), Algorithm::Success);
    std::unique_ptr<Data> output = algorithm.takeOutput().extractFirst(DataKind::Image);
    auto* images = dynamic_cast<SharedImageSet*>(output.get());
    ASSERT_TRUE(images);
    ASSERT_EQ(images->size(), 2);
    EXPECT_EQ(images->get(1)->descriptor().dimensions(), Eigen::Vector3i(6, 6, 6));
    // A negative label counts as object: the centre voxel is inside.
    EXPECT_LT(dynamic_cast<const TypedImage<float>*>(images->get(0)->mem())->pointer()[4 * 64 + 4 * 8 + 4], 0.f);
}

TEST(DistanceTransformAlgorithm, FailsWithoutObjectBackgroundImageOrKnownSetting)
{
    struct Case
    {
        const char* what;
        // Fills the set and may change a setting; it runs after the algorithm has been built on
        // the still empty set.
        std::function<void(SharedImageSet&, DistanceTransformAlgorithm&)> prepare;
    };
    const std::vector<Case> cases = {
        {"no object", [](SharedImageSet& s, DistanceTransformAlgorithm&) {
             s.add(segmentation<unsigned char>({4, 4, 4}, {1, 1, 1}, [](const Eigen::Vector3d&) { return 0; })->getShared(0));
         }},
        {"no background", [](SharedImageSet& s, DistanceTransformAlgorithm&) {
             s.add(segmentation<float>({4, 4, 4}, {1, 1, 1}, [](const Eigen::Vector3d&) { return 0.5f; })->getShared(0));
         }},
        {"no image", [](SharedImageSet&, DistanceTransformAlgorithm&) {}},
        {"no voxels", [](SharedImageSet& s, DistanceTransformAlgorithm&) {
             s.add(std::make_shared<SharedImage>(std::make_shared<GlImage>(ImageDescriptor(PixelType::Float, {0, 0, 0}, 1))));
         }},
        {"zero spacing", [](SharedImageSet& s, DistanceTransformAlgorithm&) {
             // Object and background are both present here, so the zero spacing along y is the
             // only reason to refuse.
             s.add(segmentation<unsigned char>({4, 4, 4}, {1, 0, 1}, [](const Eigen::Vector3d& p) { return p.x() > 0; })->getShared(0));
         }},
        {"unknown mode", [](SharedImageSet& s, DistanceTransformAlgorithm& a) {
             s.add(segmentation<unsigned char>({4, 4, 4}, {1, 1, 1}, [](const Eigen::Vector3d& p) { return p.x() > 0; })->getShared(0));
             // The volume itself is valid, so the error has to come from the value cast into the
             // enum.
             a.distanceMode.setValue(DistanceTransformAlgorithm::DistanceMode(2));
         }},
        {"unknown object definition", [](SharedImageSet& s, DistanceTransformAlgorithm& a) {
             s.add(segmentation<unsigned char>({4, 4, 4}, {1, 1, 1}, [](const Eigen::Vector3d& p) { return p.x() > 0; })->getShared(0));
             a.objectDefinition.setValue(DistanceTransformAlgorithm::ObjectDefinition(0));
         }},
    };
    for (const Case& c : cases)
    {
        SharedImageSet set;
        DistanceTransformAlgorithm algorithm(set);
        c.prepare(set, algorithm);
        // Capturing starts after the preparation, so only messages from compute() are counted.
        ScopedLogCapture log;
        algorithm.compute();
        EXPECT_EQ(algorithm.status(), Algorithm::Error) << c.what;
        EXPECT_TRUE(algorithm.takeOutput().empty()) << c.what;
        EXPECT_EQ(log.messages().size(), 1u) << c.what;
    }
}
}    // namespace
}    // namespace Revududu
