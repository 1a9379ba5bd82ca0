/*
 * Checks the two conversions of a static expression tree: convertToSharedImgExpr picks one frame
 * and still reads SharedImages, and convertToMemImgExpr then gives the typed form that the CPU
 * evaluates. The tests look inside the converted trees to see which image each leaf reads, which
 * names and strategies are carried over, and what values come out. The trees are pull-backs of a
 * three-channel field and a channel sum over an image set.
 */
#include "imagemath/Array.h"
#include "imagemath/ChannelReductionTpl.h"
#include "imagemath/ChannelSwizzleViewTpl.h"
#include "imagemath/CombineChannelsTpl.h"
#include "imagemath/DeformationFieldExpressions.h"
#include "imagemath/Operators.h"

#include "tests/imagemath/TestImages.h"

#include <gtest/gtest.h>

using namespace Revududu;
using namespace Revududu::ImageMath;

TEST(ExpressionConversionTest, TheTypedFormReadsTheFieldsOwnMemoryImageThroughFreshNodes)
{
    auto field = TestImages::makeImage<float>(Eigen::Vector3i(2, 2, 2), 3);
    const auto tree = pullBackExpression(*field, Eigen::Matrix3d::Identity());
    (void)tree.evalString(true);

    const auto typed = tree.convertToMemImgExpr<float>();
    // The typed form remembers the strategy of its source, but the one in effect is CPU only,
    // because it reads main memory.
    EXPECT_EQ(typed.storedStrategy(), DeviceStrategy::PreferGpu);
    EXPECT_EQ(typed.deviceStrategy(), DeviceStrategy::CpuOnly);
    const auto& sums = typed.wrapped().operandValues();
    for (const auto* sum : {&std::get<0>(sums), &std::get<1>(sums), &std::get<2>(sums)})
    {
        // The leaf points at the very memory image of the field, so no pixels are copied.
        EXPECT_EQ(sum->folded().left().image(), field->mem());
        // The source tree was given names by evalString before the conversion. Image leaves and
        // sums are built anew and so start without one, while the constant operands checked below
        // keep theirs.
        EXPECT_EQ(sum->folded().left().glslName(), "uninitialized");
        EXPECT_EQ(sum->glslName(), "uninitialized");
        EXPECT_EQ(sum->channels(), 3);
    }
    EXPECT_EQ(std::get<0>(sums).folded().right().glslName(), "channelWiseScalard0");
    EXPECT_EQ(std::get<2>(sums).folded().right().glslName(), "channelWiseScalard2");
    EXPECT_EQ(typed.wrapped().channelMap(), (std::vector<int>{0, 1, 2}));
    // Converting leaves the source as it was.
    EXPECT_EQ(std::get<1>(tree.wrapped().operandValues()).glslName(), "channelReduction1");
}

TEST(ExpressionConversionTest, TheFrameFormOfATreeOverSingleImagesIsTheSameTree)
{
    auto field = TestImages::makeImage<double>(ImageDescriptor(PixelType::Double, Eigen::Vector3i(2, 2, 1), 3),
                                               [](std::size_t i) { return double(i); });
    // With a diagonal matrix each output channel is the input channel times its own factor: voxel
    // 1 holds 3, 4, 5 and becomes 3·1, 4·2, 5·3 = 3, 8, 15.
    const Eigen::Matrix3d m = Eigen::Vector3d(1, 2, 3).asDiagonal();
    const auto tree = pullBackExpression(*field, m);
    for (std::size_t frame : {0u, 1u, 5u})
    {
        const auto perFrame = tree.convertToSharedImgExpr(frame);
        // Without an image set in the tree there is no leaf type to replace, so the frame form
        // must have the same static type.
        static_assert(std::is_same_v<decltype(perFrame), decltype(tree)>);
        EXPECT_EQ(std::get<2>(perFrame.wrapped().operandValues()).folded().left().image(), field.get());
        EXPECT_EQ(perFrame.storedStrategy(), DeviceStrategy::PreferGpu);
        // Evaluated on the CPU as the assignment to an image of doubles evaluates it.
        auto out = TestImages::makeImage<double>(Eigen::Vector3i(2, 2, 1), 3);
        EXPECT_TRUE(Array<SharedImage>(*out).convertToMemImgExpr<double>().assignFrom(
            perFrame.convertToMemImgExpr<double>()));
        EXPECT_EQ(TestImages::values<double>(*out),
                  (std::vector<double>{0, 2, 6, 3, 8, 15, 6, 14, 24, 9, 20, 33}));
    }
}

TEST(ExpressionConversionTest, TheFrameFormOfATreeOverAnImageSetReadsThatFrame)
{
    // Frame f, voxel v, channel c holds 10·f + 3·v + c.
    SharedImageSet frames;
    for (int f = 0; f < 3; ++f)
        frames.add(TestImages::makeImage<double>(ImageDescriptor(PixelType::Double, Eigen::Vector3i(2, 1, 1), 3),
                                                 [f](std::size_t i) { return 10.0 * f + double(i); }));
    const auto product = Array<SharedImageSet>(frames) * ChannelWiseScalar<double, 3>(Eigen::Vector3d(1, 2, 3));
    const internal::ChannelReductionTpl<ImgOps::add, std::decay_t<decltype(product)>> sum(product);
    // combineChannels puts the sum in channel 0 and the constant −1 in channel 1; the view's map
    // {1, 0} swaps them.
    const auto tree = internal::ChannelSwizzleViewTpl(combineChannels(sum, -1.0), {1, 0});

    const auto frame = tree.convertToSharedImgExpr(2);
    const auto& frameSum = std::get<0>(frame.viewed().operandValues());
    EXPECT_EQ(frameSum.folded().left().image(), frames.get(2));
    // This counts the channels that are summed, not those of the result, which is a single value
    // per voxel.
    EXPECT_EQ(frameSum.channels(), 3);
    EXPECT_EQ(frame.imgDesc().channels, 2);

    // Channel 1 of the view is the sum at voxel 1 of frame 2: 23 + 2·24 + 3·25.
    const auto typed = frame.convertToMemImgExpr<double>();
    // The value follows the position vector, not the element index 0 passed first: voxel 0 of this
    // frame would give 20 + 2·21 + 3·22 = 128.
    EXPECT_EQ(typed.eval(0, Eigen::Vector4i(1, 0, 0, 1)), 146.0);
    EXPECT_EQ(typed.eval(0, Eigen::Vector4i(1, 0, 0, 0)), -1.0);
}
