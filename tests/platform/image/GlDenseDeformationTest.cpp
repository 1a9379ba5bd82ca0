/*
 * Checks a displacement field stored as a three-channel float image: how it moves points, which
 * layout it takes from a given grid, and who owns the voxels. Most tests start from rampField,
 * whose displacements are simple enough to work out by hand, and compare transformPoint with the
 * result. Several of them write voxels straight through the memory image before they ask for a
 * point. The later tests cover the link in the other direction, where an image carries a
 * deformation, including a field that is attached to its own displacement image.
 */
#include "platform/image/GlDenseDeformation.h"
#include "platform/image/TypedImage.h"

#include <gtest/gtest.h>

#include <cmath>

using namespace Revududu;

namespace
{
// A field of 3 × 2 × 2 voxels of 2 mm, placed so that voxel (i, j, k) lies at world
// (2i, 2j, 2k), whose x displacement is 10·i and y displacement 1.
std::unique_ptr<GlDenseDeformation> rampField()
{
    // The three channels hold the x, y and z displacement of a voxel.
    ImageDescriptor d(PixelType::Float, Eigen::Vector3i(3, 2, 2), 3);
    d.spacing = Eigen::Vector3d::Constant(2.0);
    Eigen::Matrix4d toWorld = Eigen::Matrix4d::Identity();
    // The image origin is the centre of the grid, so without this shift voxel i would lie at 2·(i
    // − 1.5 + 0.5) = 2i − 2 along x and at 2j − 1 along y and z. Adding (2, 1, 1) puts voxel 0 at
    // the world origin.
    toWorld.block<3, 1>(0, 3) = Eigen::Vector3d(2, 1, 1);
    auto field = std::make_unique<GlDenseDeformation>(ImageDescriptorWorld(d, toWorld));
    float* e = static_cast<TypedImage<float>*>(field->displacementField().mem())->pointer();
    for (int v = 0; v < 12; ++v)
    {
        // Channels are interleaved, so voxel v starts at element 3·v, and v % 3 is its x index.
        // Voxel 5 has x index 2, so element 15 becomes 20. The z displacement keeps the zero of a
        // new field.
        e[3 * v] = 10.0f * float(v % 3);
        e[3 * v + 1] = 1.0f;
    }
    return field;
}
}    // namespace

TEST(GlDenseDeformationTest, PointsMoveByTheTrilinearDisplacementClampedToTheGrid)
{
    const std::unique_ptr<GlDenseDeformation> owned = rampField();
    const GlDenseDeformation& field = *owned;
    struct Case
    {
        Eigen::Vector3d point;
        Eigen::Vector3d moved;
    };
    // World x = 3 is voxel index 1.5, midway between displacements 10 and 20, so x becomes 3 + 15
    // = 18. At x = 40 the index clamps to 2, whose displacement 20 gives 60.
    const Case cases[] = {
        {{2, 0, 0}, {12, 1, 0}},        // a voxel centre
        {{3, 1, 1}, {18, 2, 1}},        // half-way between voxels 1 and 2
        {{-50, 0, 9}, {-50, 1, 9}},     // beyond the first voxel: its displacement
        {{40, 7, -3}, {60, 8, -3}},     // beyond the last
    };
    for (const Case& c : cases)
        EXPECT_TRUE(field.transformPoint(c.point).isApprox(c.moved)) << c.point.transpose();
    // A new field of a layout is zero: it moves nothing.
    const GlDenseDeformation zero(ImageDescriptorWorld(ImageDescriptor(PixelType::Float, Eigen::Vector3i(2, 2, 2), 3),
                                                       Eigen::Matrix4d::Identity()));
    EXPECT_EQ(zero.transformPoint(Eigen::Vector3d(1, 2, 3)), Eigen::Vector3d(1, 2, 3));
    // A field without an image acts as the identity.
    EXPECT_EQ(GlDenseDeformation(nullptr).transformPoint(Eigen::Vector3d(1, 2, 3)), Eigen::Vector3d(1, 2, 3));
    // A point that is not a number reads no voxel.
    EXPECT_TRUE(field.transformPoint(Eigen::Vector3d(NAN, 0, 0)).hasNaN());
}

TEST(GlDenseDeformationTest, AFieldOnTheGridOfAnyImageHoldsThreeFloatChannels)
{
    // Pixel type, channel count, shift and scale all differ from what a field needs, so a value
    // wrongly taken over from the source grid shows up below. Dimensions and spacing are the parts
    // that must carry over.
    ImageDescriptor d(PixelType::UnsignedByte, Eigen::Vector3i(4, 3, 2), 1);
    d.setSpacing(Eigen::Vector3d(0.5, 1.0, 2.0), true);
    d.shift = 7.0;
    d.scale = 3.0;
    const GlDenseDeformation field(ImageDescriptorWorld(d, Eigen::Matrix4d::Identity()));
    const ImageDescriptor layout = field.displacementField().descriptor();
    EXPECT_EQ(layout.pixelType, PixelType::Float);
    EXPECT_EQ(layout.channels, 3);
    EXPECT_EQ(layout.dimensions(), d.dimensions());
    EXPECT_EQ(layout.spacing, d.spacing);
    EXPECT_EQ(layout.shift, 0.0);
    EXPECT_EQ(layout.scale, 1.0);
    EXPECT_EQ(field.transformPoint(Eigen::Vector3d(1, 2, 3)), Eigen::Vector3d(1, 2, 3));
}

TEST(GlDenseDeformationTest, ACloneOwnsItsOwnField)
{
    const std::unique_ptr<GlDenseDeformation> owned = rampField();
    GlDenseDeformation& field = *owned;
    const std::unique_ptr<Deformation> copy = field.clone();
    // Element 3 is the x displacement of voxel 1, which lies at world x = 2. Changing it from 10
    // to −100 moves the point to −98 in the original, while the clone must still give 12.
    static_cast<TypedImage<float>*>(field.displacementField().mem())->pointer()[3] = -100.0f;
    EXPECT_TRUE(copy->transformPoint(Eigen::Vector3d(2, 0, 0)).isApprox(Eigen::Vector3d(12, 1, 0)));
    EXPECT_TRUE(field.transformPoint(Eigen::Vector3d(2, 0, 0)).isApprox(Eigen::Vector3d(-98, 1, 0)));
}

TEST(GlDenseDeformationTest, ImagesCarryDeformationsAndTheirClonesCopyThem)
{
    SharedImage image(ImageDescriptorWorld(ImageDescriptor(PixelType::Float, Eigen::Vector3i(2, 2, 2)),
                                           Eigen::Matrix4d::Identity()));
    EXPECT_EQ(image.deformation(), nullptr);
    const std::shared_ptr<GlDenseDeformation> field = rampField();
    image.setDeformation(field);
    EXPECT_EQ(image.deformation(), field);
    const std::unique_ptr<SharedImage> clone = image.clone();
    ASSERT_NE(clone->deformation(), nullptr);
    // The clone gets a deformation object of its own that still moves points the same way.
    EXPECT_NE(clone->deformation(), field);
    EXPECT_TRUE(clone->deformation()->transformPoint(Eigen::Vector3d(2, 0, 0)).isApprox(Eigen::Vector3d(12, 1, 0)));
    image.setDeformation(nullptr);
    EXPECT_EQ(image.deformation(), nullptr);
}

TEST(GlDenseDeformationTest, AFieldBuiltFromAStoredImageIsPlacedByItsTransformation)
{
    auto image = std::make_shared<SharedImage>(
        ImageDescriptorWorld(ImageDescriptor(PixelType::Float, Eigen::Vector3i(1, 1, 1), 3), Eigen::Matrix4d::Identity()));
    // Element 2 is the z displacement of the single voxel.
    static_cast<TypedImage<float>*>(image->mem())->pointer()[2] = 4.0f;
    GlDenseDeformation field;
    EXPECT_EQ(field.transformPoint(Eigen::Vector3d(1, 2, 3)), Eigen::Vector3d(1, 2, 3));
    field.setDisplacement(image);
    Eigen::Matrix4d toWorld = Eigen::Matrix4d::Identity();
    toWorld.block<3, 1>(0, 3) = Eigen::Vector3d(7, 0, 0);
    field.setTransformation(toWorld);
    // The field uses the given image itself, not a copy, so setTransformation shows up in the pose
    // of that image.
    EXPECT_EQ(&field.displacementField(), image.get());
    EXPECT_TRUE(image->matrixToWorld().isApprox(toWorld));
    EXPECT_TRUE(field.transformPoint(Eigen::Vector3d(7, 0, 0)).isApprox(Eigen::Vector3d(7, 0, 4)));
}

TEST(GlDenseDeformationTest, AFieldCarriedByItsOwnImageWithoutOwnershipWithdrawsWhenItDies)
{
    auto image = std::make_shared<SharedImage>(
        ImageDescriptorWorld(ImageDescriptor(PixelType::Float, Eigen::Vector3i(2, 2, 2), 3), Eigen::Matrix4d::Identity()));
    std::weak_ptr<GlDenseDeformation> watch;
    {
        auto field = std::make_shared<GlDenseDeformation>(image);
        watch = field;
        // The deleter does nothing, so the image refers to the field without keeping it alive. An
        // owning pointer here would hold the field as long as the image lives, and watch would not
        // expire at the end of the scope.
        image->setDeformation(std::shared_ptr<Deformation>(field.get(), [](Deformation*) {}));
        EXPECT_EQ(image->deformation().get(), field.get());

        // A clone carries itself, not the original; deep copies of the image never recurse.
        const std::unique_ptr<Deformation> copy = field->clone();
        // clone returns the base type, and the displacement image is reachable only through the
        // derived one.
        auto* dense = dynamic_cast<GlDenseDeformation*>(copy.get());
        ASSERT_NE(dense, nullptr);
        EXPECT_EQ(dense->displacementField().deformation().get(), dense);
        EXPECT_NE(image->clone()->deformation(), nullptr);
    }
    EXPECT_TRUE(watch.expired()) << "the field dies with its last holder";
    EXPECT_EQ(image->deformation(), nullptr) << "and the image no longer reports it";
}
