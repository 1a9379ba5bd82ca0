/*
 * Drives expression trees through the run-time interface ExprBase instead of through their static
 * types. Leaves are wrapped by makePolyWrapper, joined with add and mult, and then evaluated into
 * an image or a whole image set. The expected values are small enough to work out by hand, and
 * several tests write into an image that the tree itself reads.
 */
#include "imagemath/Array.h"
#include "imagemath/ExprBase.h"
#include "imagemath/PolyBinaryExpr.h"
#include "imagemath/PolyWrapper.h"
#include "imagemath/Scalar.h"

#include "tests/imagemath/TestImages.h"

#include <gtest/gtest.h>

using namespace Revududu;
using namespace Revududu::ImageMath;
using internal::makePolyWrapper;

namespace
{
std::shared_ptr<SharedImage> imageOf(const std::vector<float>& values, int channels)
{
    // The number of values must be a multiple of `channels`, since the integer division drops any
    // remainder: six values with three channels make two voxels.
    const int voxels = int(values.size()) / channels;
    return TestImages::makeImage<float>(ImageDescriptor(PixelType::Float, Eigen::Vector3i(voxels, 1, 1), channels),
                                        [&](std::size_t i) { return values[i]; });
}
}    // namespace

TEST(ExprBaseTest, SumsAndProductsAreElementWiseAndMayReadTheirTarget)
{
    auto accumulator = imageOf({1, 2, 3, 4, 5, 6}, 3);
    auto displacement = imageOf({10, 20, 30, 40, 50, 60}, 3);
    auto weight = imageOf({0.5, 0}, 1);

    // accumulator := displacement · weight + accumulator; the weight repeats over the channels.
    std::shared_ptr<ExprBase> product =
        makePolyWrapper(Array<SharedImage>(*displacement))->mult(makePolyWrapper(Array<SharedImage>(*weight)));
    // For voxel 0 the sum gives 10·0.5 + 1 = 6, 20·0.5 + 2 = 12 and 30·0.5 + 3 = 18. The weight of
    // voxel 1 is 0, so 4, 5 and 6 stay as they were.
    const std::unique_ptr<ExprBase> sum = product->add(makePolyWrapper(Array<SharedImage>(*accumulator)));
    product.reset();    // the sum keeps what it needs
    Array<SharedImage> target(*accumulator);
    sum->eval(target);
    EXPECT_EQ(TestImages::values<float>(*accumulator), (std::vector<float>{6, 12, 18, 4, 5, 6}));
    // The type is 1 for this sum, which reads images, and 0 for the sum of two constants in the
    // next test.
    EXPECT_EQ(sum->exprType(), 1);
    EXPECT_EQ(dynamic_cast<const ExprInterface&>(*sum).imgDesc().channels, 3);
    EXPECT_EQ(dynamic_cast<const ExprInterface&>(*sum).numImgs(), 1);
}

TEST(ExprBaseTest, ConstantsCombineAndFillImageSets)
{
    auto image = imageOf({1, 2}, 1);
    const auto twice = makePolyWrapper(Scalar<double>(2.0))->mult(makePolyWrapper(Array<SharedImage>(*image)));
    Array<SharedImage> target(*image);
    twice->eval(target);
    EXPECT_EQ(TestImages::values<float>(*image), (std::vector<float>{2, 4}));

    SharedImageSet set;
    set.add(imageOf({0, 0}, 1));
    set.add(imageOf({0, 0}, 1));
    Array<SharedImageSet> frames(set);
    // Both operands are constants, so the result 3 + 4 = 7 needs no input image and can fill every
    // frame of a set.
    const auto seven = makePolyWrapper(Scalar<double>(3.0))->add(makePolyWrapper(Scalar<double>(4.0)));
    EXPECT_EQ(seven->exprType(), 0);
    seven->evalImpl(frames);
    EXPECT_EQ(TestImages::values<float>(*set.get(1)), (std::vector<float>{7, 7}));
    // Combinations that read images leave sets alone.
    twice->evalImpl(frames);
    // The image behind `twice` now holds 2 and 4, so evaluating it into the frames would have left
    // 4 and 8 here instead of 7 and 7.
    EXPECT_EQ(TestImages::values<float>(*set.get(0)), (std::vector<float>{7, 7}));
}

TEST(ExprBaseTest, ANullOperandGivesACopyAndFramesConvertOperandByOperand)
{
    auto image = imageOf({1, 2}, 1);
    const auto leaf = makePolyWrapper(Array<SharedImage>(*image));
    const auto copy = leaf->add(nullptr);
    // With no second operand there is nothing to combine, so the result has the leaf's own wrapper
    // type and is not a PolyBinaryExpr.
    ASSERT_NE(dynamic_cast<const internal::PolyWrapper<Array<SharedImage>>*>(copy.get()), nullptr);

    const auto sum = leaf->add(makePolyWrapper(Scalar<double>(1.0)));
    // The tree has no image set, so frame 4 is accepted although no such frame exists.
    const auto frame = sum->convertToSharedImgExpr(4);
    const auto& combined = dynamic_cast<const internal::PolyBinaryExpr&>(*frame);
    EXPECT_EQ(combined.operation(), internal::PolyBinaryExpr::Operation::Add);
    // The converted tree holds operand nodes of its own; the addresses differ because the left
    // operand is converted too, not shared with the source.
    EXPECT_NE(&combined.left(), &dynamic_cast<const internal::PolyBinaryExpr&>(*sum).left());
    EXPECT_EQ(sum->substituteVariableWithImg(*image), nullptr);
    EXPECT_NE(sum->clone(), nullptr);
}
