/*
 * Tests the expression that places the channels of several operands one after the other, and the
 * matrix product of a vector field built on it. Each output channel is resolved through two
 * tables, one naming the operand and one the channel within it. The tests check these tables
 * directly, then the values they lead to by assignment and by typed evaluation. handWrittenProduct
 * is the independent reference for the in-place product, which has to match it exactly for each
 * element type tried.
 */
#include "imagemath/Array.h"
#include "imagemath/CombineChannelsTpl.h"
#include "imagemath/DeformationFieldExpressions.h"
#include "imagemath/Operators.h"
#include "platform/core/ScopedLogCapture.h"

#include "tests/imagemath/TestImages.h"

#include <gtest/gtest.h>

using namespace Revududu;
using namespace Revududu::ImageMath;

namespace
{
using Layout = internal::CombineChannelsTpl<const Scalar<double>>;

// The same product written out, in the order of the channel sums.
template <class T>
std::vector<T> handWrittenProduct(const std::vector<T>& field, const Eigen::Matrix3d& m)
{
    // Results go to a separate vector, so rows 1 and 2 still read the voxel's old components. The
    // field's size has to be a multiple of 3. The brackets matter for exact comparison, as another
    // grouping may round differently.
    std::vector<T> out(field.size());
    for (std::size_t v = 0; v < field.size(); v += 3)
        for (int r = 0; r < 3; ++r)
            out[v + r] = internal::storeAs<T>((field[v] * m(r, 0) + field[v + 1] * m(r, 1)) + field[v + 2] * m(r, 2));
    return out;
}

template <class T>
void expectProductLikeTheHandWrittenLoop()
{
    // Filled row by row and not symmetric, so a transposed product would show. For unsigned char,
    // voxel 0 is (0, 1, 2) and row 1 gives 0 + 0.25 - 1.5 = -1.25, which also tests the conversion
    // of a value the type cannot hold.
    const Eigen::Matrix3d m = (Eigen::Matrix3d() << 0.5, -1.0, 2.0, 1.5, 0.25, -0.75, -2.0, 3.0, 1.0).finished();
    // 10 slices: evaluated by an OpenMP team.
    const ImageDescriptor d(Utils::pixelTypeId<T>(), Eigen::Vector3i(5, 3, 10), 3);
    // Negative components where T holds them.
    const double offset = std::is_signed_v<T> ? -4.0 : 0.0;
    auto field = TestImages::makeImage<T>(d, [&](std::size_t i) { return double(i % 11) + offset; });
    // Copied first, because the product overwrites the field.
    const std::vector<T> before = TestImages::values<T>(*field);

    // The assignment of pullBackExpression(field, m) to the field itself: every channel is
    // computed from the voxel's old vector.
    pullBackVectorField(*field, m);
    EXPECT_EQ(TestImages::values<T>(*field), handWrittenProduct(before, m));
}
}    // namespace

TEST(CombineChannelsTplTest, ChannelMapAndOffsetsFollowTheOperandsChannelCounts)
{
    struct Case
    {
        std::vector<int> counts;
        // For each output channel, the index of the operand that supplies it.
        std::vector<int> map;
        // For each output channel, the channel number inside that operand.
        std::vector<int> offsets;
    };
    // With counts {2, 3, 1}, output channel 4 has map entry 1 and offset 2: the last channel of
    // the second operand. An operand with count 0 adds no entry but keeps its index, so {0, 2}
    // maps both channels to operand 1.
    const Case cases[] = {
        {{3, 1}, {0, 0, 0, 1}, {0, 1, 2, 0}},
        {{2, 3, 1}, {0, 0, 1, 1, 1, 2}, {0, 1, 0, 1, 2, 0}},
        {{1, 1, 1}, {0, 1, 2}, {0, 0, 0}},
        {{0, 2}, {1, 1}, {0, 1}},
        {{}, {}, {}},
    };
    for (const Case& c : cases)
    {
        EXPECT_EQ(Layout::computeChannelMap(c.counts), c.map);
        EXPECT_EQ(Layout::computeChannelOffsets(c.counts), c.offsets);
    }
}

TEST(CombineChannelsTplTest, OperandsChannelsFollowEachOtherAndNumbersBecomeScalars)
{
    auto vectors = TestImages::makeImage<double>(ImageDescriptor(PixelType::Double, Eigen::Vector3i(2, 1, 1), 3),
                                                 [](std::size_t i) { return double(i); });
    auto pairs = TestImages::makeImage<double>(ImageDescriptor(PixelType::Double, Eigen::Vector3i(2, 1, 1), 2),
                                               [](std::size_t i) { return 100.0 + double(i); });
    const auto combined = combineChannels(Array<SharedImage>(*pairs), 7.0, Array<SharedImage>(*vectors));
    static_assert(std::is_same_v<std::decay_t<decltype(combined)>,
                                 internal::CombineChannelsTpl<const Array<SharedImage>, const Scalar<double>,
                                                              const Array<SharedImage>>>);
    EXPECT_EQ(combined.totalChannels(), 6);
    EXPECT_EQ(combined.channelMap(), (std::vector<int>{0, 0, 1, 2, 2, 2}));
    EXPECT_EQ(combined.imgDesc().channels, 6);
    EXPECT_EQ(combined.imgDesc().dimensions(), Eigen::Vector3i(2, 1, 1));

    auto out = TestImages::makeImage<double>(Eigen::Vector3i(2, 1, 1), 6);
    // Voxel 1 takes 102 and 103 from pairs, the constant 7, then 3, 4 and 5 from vectors.
    Array<SharedImage>{*out} = combined;
    EXPECT_EQ(TestImages::values<double>(*out), (std::vector<double>{100, 101, 7, 0, 1, 2, 102, 103, 7, 3, 4, 5}));

    // A copy keeps the layout and gives the same values.
    const auto copy = combined;
    EXPECT_EQ(copy.channelOffsets(), combined.channelOffsets());
    const auto typed = copy.convertToMemImgExpr<double>();
    // The first argument is the element's position in the six-channel layout, 1·6 + 4 = 10.
    // Channel 4 is channel 1 of the third operand, whose voxel 1 holds (3, 4, 5).
    EXPECT_EQ(typed.eval(10, Eigen::Vector4i(1, 0, 0, 4)), 4.0);
    EXPECT_EQ(typed.eval(8, Eigen::Vector4i(1, 0, 0, 2)), 7.0);
}

TEST(CombineChannelsTplTest, AnOperandWithoutChannelsSuppliesNone)
{
    // The empty operand comes first, so a layout that skipped its index would send the later
    // channels to the wrong operand.
    auto empty = TestImages::makeImage<float>(Eigen::Vector3i(2, 1, 1), 0);
    auto image = TestImages::makeImage<float>(ImageDescriptor(PixelType::Float, Eigen::Vector3i(2, 1, 1), 2),
                                              [](std::size_t i) { return double(i + 1); });
    const auto combined = combineChannels(Array<SharedImage>(*empty), 7.0, Array<SharedImage>(*image));
    EXPECT_EQ(combined.totalChannels(), 3);
    EXPECT_EQ(combined.channelMap(), (std::vector<int>{1, 2, 2}));
    auto out = TestImages::makeImage<float>(Eigen::Vector3i(2, 1, 1), 3);
    Array<SharedImage>{*out} = combined;
    EXPECT_EQ(TestImages::values<float>(*out), (std::vector<float>{7, 1, 2, 7, 3, 4}));
}

TEST(CombineChannelsTplTest, ImagesAndStrategyAreTheOperandsExtremes)
{
    SharedImageSet frames;
    for (int i = 0; i < 3; ++i)
        frames.add(TestImages::makeImage<float>(Eigen::Vector3i(2, 2, 1)));
    auto image = TestImages::makeImage<float>(Eigen::Vector3i(2, 2, 1));
    auto ints = TestImages::makeImage<int>(Eigen::Vector3i(2, 2, 1));
    // The count is the largest among the operands, 3, and not the sum 1 + 3. Constants count as 0.
    EXPECT_EQ(combineChannels(Array<SharedImage>(*image), Array<SharedImageSet>(frames)).numImgs(), 3);
    EXPECT_EQ(combineChannels(1.0, 2.0).numImgs(), 0);
    EXPECT_EQ(combineChannels(Array<SharedImage>(*image), 1.0).deviceStrategy(), DeviceStrategy::FollowData);
    EXPECT_EQ(combineChannels(Array<SharedImage>(*ints), 1.0).deviceStrategy(), DeviceStrategy::CpuOnly);

    const auto combined = combineChannels(Array<SharedImage>(*image), 1.0);
    const auto operands = combined.operands();
    ASSERT_EQ(operands.size(), 2u);
    // The list points at the operands stored inside combined, so it must not outlive that object.
    // The cast gives the address of the interface part, which is what the list holds.
    EXPECT_EQ(operands[0], static_cast<const internal::GlExprInterface*>(&std::get<0>(combined.operandValues())));
    EXPECT_EQ(operands[1], static_cast<const internal::GlExprInterface*>(&std::get<1>(combined.operandValues())));
    EXPECT_EQ(combined.evalString(true), "vec2(texture(img0, texCoord).x, scalard0)");
}

TEST(CombineChannelsTplTest, ATargetOfAnotherChannelCountIsRefusedNotReadAsZero)
{
    auto vectors = TestImages::makeImage<float>(Eigen::Vector3i(2, 2, 1), 3);
    auto scalars = TestImages::makeImage<float>(Eigen::Vector3i(2, 2, 1), 1);
    // Filled with 8 so that a partial write, or a zero in an unsupplied channel, would be seen.
    auto out = TestImages::makeImage<float>(ImageDescriptor(PixelType::Float, Eigen::Vector3i(2, 2, 1), 4),
                                            [](std::size_t) { return 8.0; });
    ScopedLogCapture log;
    // Three channels: the target's fourth has no source. Five: one would be dropped.
    Array<SharedImage>{*out} = combineChannels(Array<SharedImage>(*scalars), 1.0, Array<SharedImage>(*scalars));
    Array<SharedImage>{*out} = combineChannels(Array<SharedImage>(*vectors), 1.0, Array<SharedImage>(*scalars));
    EXPECT_EQ(TestImages::values<float>(*out), std::vector<float>(16, 8.0f));
    EXPECT_EQ(log.messages(Log::Warning).size(), 2u);
}

TEST(CombineChannelsTplTest, AMatrixTimesAVectorFieldEqualsTheHandWrittenProduct)
{
    expectProductLikeTheHandWrittenLoop<double>();
    expectProductLikeTheHandWrittenLoop<float>();
    // The integer types add the conversion by storeAs to what the floating-point runs check.
    expectProductLikeTheHandWrittenLoop<short>();
    expectProductLikeTheHandWrittenLoop<unsigned char>();
}
