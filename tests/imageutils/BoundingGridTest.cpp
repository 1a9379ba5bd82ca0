// The grid around a structure's content: voxel counts by ceil(extent / spacing), centred on
// the content, axis-aligned in the reference's frame; no grid without points or with a spacing
// or margin that cannot give one.
#include "imageutils/BoundingGrid.h"

#include "model/GenericAnatomicalStructure.h"
#include "platform/data/Mesh.h"
#include "tests/support/SpecialValues.h"

#include <gtest/gtest.h>

#include <Eigen/Geometry>

#include <limits>
#include <memory>

using namespace Revududu;
using namespace Revududu::RivizedPluginUtils;
using RivizedPlugin::ContentType;
using Revududu::Testing::notANumber;

namespace
{
// Two named keypoints span the box: their difference is the extent on each axis and their midpoint
// the expected grid centre.
std::unique_ptr<GenericAnatomicalStructure> twoKeypoints(const Eigen::Vector3d& a, const Eigen::Vector3d& b)
{
    auto structure = std::make_unique<GenericAnatomicalStructure>();
    structure->keypoints()["a"] = a;
    structure->keypoints()["b"] = b;
    return structure;
}
}    // namespace

TEST(BoundingGridTest, CoversTheContentWithTheMarginCentredOnIt)
{
    const auto structure = twoKeypoints({-1, 2, 3}, {3, 2, 3});
    const auto grid = boundingImageDescriptorWorld(*structure, 2.0, 3.0, std::nullopt, {ContentType::Keypoints});
    ASSERT_TRUE(grid);
    // The margin counts on both sides: x spans 4 + 2 · 3 = 10 and needs 10 / 2 = 5 voxels, y and z
    // span 6 and need 3.
    EXPECT_EQ(grid->dimensions(), Eigen::Vector3i(5, 3, 3));
    EXPECT_EQ(grid->spacing, Eigen::Vector3d::Constant(2.0));
    EXPECT_TRUE(grid->isMetric);
    EXPECT_EQ(grid->pixelType, PixelType::Float);
    EXPECT_EQ(grid->channels, 1);
    Eigen::Matrix4d centred = Eigen::Matrix4d::Identity();
    // The translation is the midpoint of the keypoints, since the matrix places the centre of the
    // grid and not its first voxel.
    centred.topRightCorner<3, 1>() = Eigen::Vector3d(1, 2, 3);
    EXPECT_EQ(grid->matrixToWorld, centred);
}

TEST(BoundingGridTest, EachAxisHasTheCeilingOfItsExtentOverTheSpacing)
{
    struct Case
    {
        double extent, margin, spacing;
        int voxels;
    };
    // 10 / 2.5 is exactly 4, whereas 10.1 / 2.5 = 4.04 rounds up to 5. A single point without
    // margin gives a grid of 0 voxels, which is still returned; a margin of 0.5 on each side makes
    // it 1.
    const Case cases[] = {{10.0, 0.0, 2.5, 4}, {10.1, 0.0, 2.5, 5}, {0.0, 0.0, 1.0, 0}, {0.0, 0.5, 1.0, 1}};
    for (const Case& c : cases)
    {
        SCOPED_TRACE(c.extent);
        const auto structure = twoKeypoints({0, 0, 0}, {c.extent, 0, 0});
        const auto grid =
            boundingImageDescriptorWorld(*structure, c.spacing, c.margin, std::nullopt, {ContentType::Keypoints});
        ASSERT_TRUE(grid);
        EXPECT_EQ(grid->width, c.voxels);
    }
}

TEST(BoundingGridTest, AReferenceRotationMeasuresAlongItsAxes)
{
    const Eigen::Matrix3d q = Eigen::AngleAxisd(0.7, Eigen::Vector3d(1, -2, 0.5).normalized()).toRotationMatrix();
    Eigen::Matrix4d reference = Eigen::Matrix4d::Identity();
    reference.topLeftCorner<3, 3>() = q;
    // The translation shows that the result keeps the whole reference frame, not just its
    // rotation.
    reference.topRightCorner<3, 1>() = Eigen::Vector3d(5, -4, 2);
    // The keypoints lie 6 mm apart along Q's second axis, around (1, 2, 3) in Q's frame.
    const Eigen::Vector3d local(1, 2, 3), along(0, 3, 0);
    const auto world = [&](const Eigen::Vector3d& p) { return Eigen::Vector3d((reference * p.homogeneous()).head<3>()); };
    const auto structure = twoKeypoints(world(local - along), world(local + along));
    // Only the frame of the reference matters here: its 4 × 4 × 4 size does not reappear in the
    // result.
    const ImageDescriptorWorld referenceGrid(ImageDescriptor(PixelType::Short, Eigen::Vector3i(4, 4, 4)), reference);

    // The margin turns the extents into 6.5 along the second axis and 0.5 along the others. Both
    // stay clear of whole numbers, so rounding in the rotation cannot add a voxel to the expected
    // 7 and 1.
    const auto grid = boundingImageDescriptorWorld(*structure, 1.0, 0.25, referenceGrid, {ContentType::Keypoints});
    ASSERT_TRUE(grid);
    EXPECT_EQ(grid->dimensions(), Eigen::Vector3i(1, 7, 1));
    Eigen::Matrix4d centre = Eigen::Matrix4d::Identity();
    centre.topRightCorner<3, 1>() = local;
    // The centre is known in the reference's frame, so it is applied before the reference matrix.
    // The comparison needs a tolerance because the keypoints went through the rotation.
    EXPECT_TRUE(grid->matrixToWorld.isApprox(reference * centre, 1e-12)) << grid->matrixToWorld;
}

TEST(BoundingGridTest, NoPointOrNoUsableSpacingOrMarginGivesNoGrid)
{
    // The structure has a point, but only as a mesh vertex, so it counts only when meshes are
    // among the requested types. A reference grid does not make up for missing points.
    GenericAnatomicalStructure meshOnly;
    auto mesh = std::make_unique<Mesh>();
    mesh->addVertex(Eigen::Vector3d(1, 1, 1));
    meshOnly.meshes().set("m", std::move(mesh));
    const ImageDescriptorWorld reference(ImageDescriptor(PixelType::Float, Eigen::Vector3i(2, 2, 2)),
                                         Eigen::Matrix4d::Identity());
    EXPECT_FALSE(boundingImageDescriptorWorld(meshOnly, 1.0, 1.0, std::nullopt, {ContentType::Keypoints}));
    EXPECT_FALSE(boundingImageDescriptorWorld(meshOnly, 1.0, 1.0, reference, {ContentType::Keypoints}));
    EXPECT_FALSE(boundingImageDescriptorWorld(meshOnly, 1.0, 1.0, reference, {}));
    EXPECT_TRUE(boundingImageDescriptorWorld(meshOnly, 1.0, 1.0, reference, {ContentType::Meshes}));

    const auto structure = twoKeypoints({0, 0, 0}, {4, 0, 0});
    // The tiny spacing is positive and finite, but 6 / 1e-300 voxels do not fit an int.
    for (double spacing : {0.0, -1.0, notANumber, std::numeric_limits<double>::infinity(), 1e-300})
        EXPECT_FALSE(boundingImageDescriptorWorld(*structure, spacing, 1.0, std::nullopt, {ContentType::Keypoints}))
            << spacing;
    // Zero is the smallest margin accepted, as the table of extents above uses it.
    for (double margin : {-0.5, notANumber, std::numeric_limits<double>::infinity()})
        EXPECT_FALSE(boundingImageDescriptorWorld(*structure, 1.0, margin, std::nullopt, {ContentType::Keypoints}))
            << margin;
}
