/*
 * Exercises how a SharedImageSet resolves indices, copies and clones itself, moves its images and
 * keeps deformations and masks attached to them. The tests start from a fixture with three small
 * images in a row along x. Index -1 stands for the focused image, so a test sets the focus before
 * it relies on -1 meaning a particular image. Counters connected to the set's signals check that a
 * change is announced once and that a call on a missing image is not announced.
 */
#include "platform/image/SharedImageSet.h"

#include "platform/core/SignalBlocker.h"
#include "platform/image/ExplicitMask.h"
#include "platform/image/GlDenseDeformation.h"

#include <Eigen/Geometry>

#include <gtest/gtest.h>

using namespace Revududu;

namespace
{
// Two voxels per axis at spacings of 1, 2 and 3 mm give extents of 2, 4 and 6 mm. The unequal
// numbers let a test notice swapped axes. The origin becomes the translation column of the
// image-to-world matrix.
std::shared_ptr<SharedImage> makeImage(const Eigen::Vector3d& origin)
{
    ImageDescriptor d(PixelType::Float, Eigen::Vector3i(2, 2, 2));
    d.setSpacing(Eigen::Vector3d(1.0, 2.0, 3.0), true);
    Eigen::Matrix4d toWorld = Eigen::Matrix4d::Identity();
    toWorld.block<3, 1>(0, 3) = origin;
    return std::make_shared<SharedImage>(ImageDescriptorWorld(d, toWorld));
}

struct ImageSetFixture : ::testing::Test
{
    // The images sit at x = 0, 10 and 20, so a position identifies an image.
    ImageSetFixture()
    {
        for (int i = 0; i < 3; ++i)
            set.add(makeImage(Eigen::Vector3d(10.0 * i, 0, 0)));
    }
    SharedImageSet set;
};
}    // namespace

TEST_F(ImageSetFixture, IndexMinusOneIsTheFocusedImageElseTheFirst)
{
    EXPECT_EQ(set.kind(), DataKind::Image);
    EXPECT_EQ(set.matrixConvention(), 0);
    EXPECT_EQ(set.get(-1), set.get(0));
    set.setFocus(2);
    EXPECT_EQ(set.get(-1), set.get(2));
    EXPECT_EQ(set.getShared(-1).get(), set.get(2));
    // One past the last of the three images gives null.
    EXPECT_EQ(set.get(3), nullptr);
    EXPECT_EQ(set.mem(-1), set.get(2)->mem());
}

TEST_F(ImageSetFixture, ACopySharesTheImagesButNotTheList)
{
    set.setSelection(Selection({1}));
    set.properties().setParam("note", std::string("kept"));
    SharedImageSet copy(set);
    ASSERT_EQ(copy.size(), 3);
    for (int i = 0; i < 3; ++i)
        EXPECT_EQ(copy.get(i), set.get(i));
    EXPECT_TRUE(copy.selection().isSelected(1));
    std::string note;
    EXPECT_TRUE(copy.properties().param("note", note));

    // Removing from the copy must leave the source's list at three, although both lists point at
    // the same images.
    copy.remove(0);
    EXPECT_EQ(copy.size(), 2);
    EXPECT_EQ(set.size(), 3);
}

TEST_F(ImageSetFixture, ClonesCopyPixelsOrLeaveTheImagesOut)
{
    set.setFocus(1);
    // An independent clone has new images with new pixel memory, while the matrices and the focus
    // carry over.
    const std::unique_ptr<SharedImageSet> deep = set.clone(SharedImageSet::CloneIndependent);
    ASSERT_EQ(deep->size(), 3);
    EXPECT_NE(deep->get(0), set.get(0));
    EXPECT_NE(deep->get(0)->mem(), set.get(0)->mem());
    EXPECT_TRUE(deep->matrix(2).isApprox(set.matrix(2)));
    EXPECT_EQ(deep->focus(), 1);

    const std::unique_ptr<SharedImageSet> empty = set.clone(SharedImageSet::CloneWithoutImages);
    EXPECT_EQ(empty->size(), 0);
    // The focus index is kept even though the list is empty, so 1 refers to no image here.
    EXPECT_EQ(empty->focus(), 1);
}

TEST_F(ImageSetFixture, SettingTheSetsMatrixMovesEveryImageWithTheCurrentOneAndAnnounces)
{
    int announced = 0;
    set.signalTransformationChanged.connect([&](const Data*) { ++announced; });
    set.setFocus(1);
    Eigen::Matrix4d toWorld = Eigen::Matrix4d::Identity();
    toWorld.block<3, 1>(0, 3) = Eigen::Vector3d(0, 5, 0);
    // Image 1 goes from (10, 0, 0) to (0, 5, 0), a move of (-10, 5, 0). The same move takes image
    // 2 from (20, 0, 0) to (10, 5, 0) and image 0 from the origin to (-10, 5, 0).
    set.setMatrixToWorld(toWorld);

    EXPECT_EQ(announced, 1);
    EXPECT_TRUE(set.matrixToWorld().isApprox(toWorld));
    // Image 2 stays 10 mm beyond image 1, image 0 10 mm before it.
    EXPECT_TRUE(set.get(2)->matrixToWorld().col(3).head<3>().isApprox(Eigen::Vector3d(10, 5, 0)));
    EXPECT_TRUE(set.get(0)->matrixToWorld().col(3).head<3>().isApprox(Eigen::Vector3d(-10, 5, 0)));

    // An explicit index addresses image 0 although image 1 has the focus.
    set.setMatrix(Eigen::Matrix4d::Identity(), 0);
    EXPECT_EQ(announced, 2);
    EXPECT_TRUE(set.matrix(0).isIdentity());
}

TEST_F(ImageSetFixture, BoundsHoldEveryImagesExtentInTheWorld)
{
    const Geometry::AlignedBox box = set.bounds();
    // Extents 2 × 4 × 6 mm centred on origins at x = 0, 10 and 20.
    EXPECT_TRUE(box.min().isApprox(Eigen::Vector3d(-1, -2, -3)));
    EXPECT_TRUE(box.max().isApprox(Eigen::Vector3d(21, 2, 3)));
    // Without images there is nothing to enclose, so the box is invalid rather than a point at the
    // origin.
    EXPECT_FALSE(SharedImageSet().bounds().isValid());
}

TEST_F(ImageSetFixture, DeformationsAttachToImagesByIndexAndAreAnnouncedUnlessBlocked)
{
    int announced = 0;
    set.signalDataChanged.connect([&announced] { ++announced; });
    auto field = std::make_shared<GlDenseDeformation>();
    set.setFocus(1);
    // With the focus on 1, index -1 attaches the field to image 1.
    set.setDeformation(field, -1);
    EXPECT_EQ(set.get(1)->deformation(), field);
    EXPECT_EQ(set.deformation(1), field);
    EXPECT_EQ(set.deformation(-1), field);
    EXPECT_EQ(set.deformation(0), nullptr);
    EXPECT_EQ(announced, 1);
    {
        // The blocker lives for this one call: the removal happens, but the count stays at 1.
        SignalBlocker blocked(set.signalDataChanged);
        set.setDeformation(nullptr, 1);
    }
    EXPECT_EQ(set.deformation(1), nullptr) << "an empty handle removes the deformation";
    EXPECT_EQ(announced, 1);
    set.setDeformation(field, 7);
    EXPECT_EQ(set.deformation(7), nullptr);
    EXPECT_EQ(announced, 1) << "a missing image is left alone";
}

TEST_F(ImageSetFixture, MasksAttachPerFrameReplaceFollowRemovalAndAreSharedByCopies)
{
    int announced = 0;
    set.signalDataChanged.connect([&announced] { ++announced; });
    std::shared_ptr<Mask> first = ExplicitMask::convert(makeImage(Eigen::Vector3d::Zero()));
    std::shared_ptr<Mask> second = ExplicitMask::convert(makeImage(Eigen::Vector3d::Zero()));
    set.setMask(first, 1);
    set.setMask(second, 2);
    EXPECT_EQ(set.mask(0), nullptr);
    EXPECT_EQ(set.mask(1), first);
    set.setMask(second, 1);
    EXPECT_EQ(set.mask(1), second) << "a new mask replaces the frame's mask";
    set.setMask(first, 5);
    EXPECT_EQ(announced, 3) << "a missing frame is left alone, unannounced";

    // Taken before the removal below, so it can show that later edits of the set do not reach the
    // copy's masks.
    const SharedImageSet copy(set);
    EXPECT_EQ(copy.mask(1), second);
    EXPECT_EQ(set.clone()->mask(2), second);
    EXPECT_EQ(set.clone(SharedImageSet::CloneWithoutImages)->mask(0), nullptr);

    // Frame 1 moves down to index 0 and takes its mask along. If masks stayed with the index,
    // frame 0 would have none.
    set.remove(0);
    EXPECT_EQ(set.mask(0), second) << "masks move with their frames";
    // The new frame takes index 2, where a masked frame sat before the removal, and must start
    // without a mask.
    set.add(makeImage(Eigen::Vector3d::Zero()));
    EXPECT_EQ(set.mask(2), nullptr);
    set.setMask(nullptr, 0);
    EXPECT_EQ(set.mask(0), nullptr);
    EXPECT_EQ(copy.mask(1), second) << "the copy keeps its own attachments";
}
