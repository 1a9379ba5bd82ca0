/*
 * Checks select(condition, a, b), which keeps a voxel of the first operand where the condition
 * holds and writes the constant elsewhere. Channel 0 of the condition decides for the whole voxel,
 * even when the target is also the image being tested. The parameterised tests repeat the value
 * and strategy checks for the listed element types, reading results back as doubles; the others
 * cover the shader text, image sets and operands of the wrong size.
 */
#include "imagemath/Array.h"
#include "imagemath/Operators.h"
#include "imagemath/SelectTpl.h"
#include "platform/core/ScopedLogCapture.h"

#include "tests/imagemath/TestImages.h"
#include "tests/support/SpecialValues.h"

#include <gtest/gtest.h>

#include <cmath>
#include <limits>

using namespace Revududu;
using namespace Revududu::ImageMath;
using Revududu::Testing::notANumber;

namespace
{
bool isFloating(PixelType type)
{
    return type == PixelType::Float || type == PixelType::Double;
}

// select(condition > threshold, lhs, constant) into a new image of lhs's layout.
std::vector<double> selectInto(SharedImage& condition, double threshold, SharedImage& lhs, double constant)
{
    // The target starts at 0, which differs from the constants the tests pass, so a voxel that was
    // never written shows up. It takes its channels from lhs, since the condition may have a
    // different number.
    auto target = TestImages::makeImageOfType(lhs.descriptor().pixelType, TestImages::smallGrid, lhs.descriptor().channels,
                                              [](std::size_t) { return 0; });
    Array<SharedImage>{*target} = select(Array<SharedImage>(condition) > threshold, Array<SharedImage>(lhs), constant);
    return TestImages::storedValues(*target);
}

class SelectTplTypes : public testing::TestWithParam<PixelType>
{
};
}    // namespace

TEST_P(SelectTplTypes, ChannelZeroOfTheConditionDecidesEveryChannelOfTheVoxel)
{
    const PixelType type = GetParam();
    auto lhs = TestImages::makeImageOfType(type, TestImages::smallGrid, 3, [](std::size_t i) { return i % 7; });
    const std::vector<double> lhsValues = TestImages::storedValues(*lhs);

    // A one-channel condition over three channels, and a three-channel condition whose other
    // channels say the opposite of its first.
    auto one = TestImages::makeImageOfType(type, TestImages::smallGrid, 1, [](std::size_t v) { return v % 2; });
    // Voxel 1 holds 1, 0, 0 and voxel 0 holds 0, 1, 1, so a channel that consulted its own
    // condition value would take the wrong operand.
    auto three = TestImages::makeImageOfType(type, TestImages::smallGrid, 3, [](std::size_t i) {
        const std::size_t v = i / 3;
        return i % 3 == 0 ? v % 2 : 1 - v % 2;
    });
    for (SharedImage* condition : {one.get(), three.get()})
    {
        SCOPED_TRACE(condition->descriptor().channels);
        const auto node = select(Array<SharedImage>(*condition) > 0.5, Array<SharedImage>(*lhs), 9.0);
        ImageDescriptor expected = lhs->descriptor();
        EXPECT_EQ(node.imgDesc(), expected);
        EXPECT_EQ(node.conditionDesc().channels, condition->descriptor().channels);
        // The comparison yields bytes whatever it compares, but keeps the channel count of its
        // operand.
        EXPECT_EQ(node.conditionDesc().pixelType, PixelType::UnsignedByte);
        EXPECT_EQ(node.numImgs(), 1);

        const std::vector<double> result = selectInto(*condition, 0.5, *lhs, 9.0);
        // The operand's values stay below 7, so 9 can only be the constant. Elements 3 to 5 belong
        // to voxel 1 and keep 3, 4, 5; elements 0 to 2 belong to voxel 0 and become 9.
        for (std::size_t i = 0; i < result.size(); ++i)
            ASSERT_EQ(result[i], (i / 3) % 2 ? lhsValues[i] : 9.0) << i;
    }
}

TEST_P(SelectTplTypes, TheThresholdItselfAndNaNTakeTheConstant)
{
    const PixelType type = GetParam();
    auto image = TestImages::makeImageOfType(type, TestImages::smallGrid, 1, [](std::size_t i) { return 3 + i % 3; });
    std::vector<double> expected(TestImages::smallGridVoxels);
    // The values cycle through 3, 4, 5 and the test is strictly greater than 4, so 5 alone is
    // kept; 4 becomes 9 just as 3 does.
    for (std::size_t i = 0; i < TestImages::smallGridVoxels; ++i)
        expected[i] = 3 + i % 3 > 4 ? double(3 + i % 3) : 9.0;
    // Integer types must not get here, because converting NaN to an integer is undefined in C++.
    if (isFloating(type))
    {
        // Voxel 2 (5) becomes NaN.
        internal::visitElementType(type, [&]<class T>() {
            TestImages::elements<T>(*image)[2] = static_cast<T>(notANumber);
            return true;
        });
        // Comparisons with NaN are false, so the voxel that held 5 and was kept now takes the
        // constant.
        expected[2] = 9.0;
    }
    EXPECT_EQ(selectInto(*image, 4.0, *image, 9.0), expected);
}

TEST_P(SelectTplTypes, InPlaceTheOldChannelZeroDecides)
{
    // Voxels whose channel 0 fails the test become the constant, which passes it: a channel
    // evaluated after channel 0 was stored would keep its own value.
    const PixelType type = GetParam();
    for (int channels : {3, 20})
    {
        SCOPED_TRACE(channels);
        // Odd voxels hold 5 in channel 0 and 1 in the others; even voxels hold 1 throughout.
        auto image = TestImages::makeImageOfType(type, TestImages::smallGrid, channels, [channels](std::size_t i) {
            const std::size_t v = i / std::size_t(channels);
            return i % std::size_t(channels) == 0 && v % 2 ? 5 : 1;
        });
        // In voxel 0, channel 0 goes from 1 to 9. If channel 1 then looked at the stored 9, it
        // would pass the test and stay 1, so the decision has to be taken once, before the voxel
        // is written.
        Array<SharedImage>{*image} = select(Array<SharedImage>(*image) > 3.0, Array<SharedImage>(*image), 9.0);
        const std::vector<double> result = TestImages::storedValues(*image);
        for (std::size_t i = 0; i < result.size(); ++i)
        {
            const std::size_t v = i / std::size_t(channels);
            const double kept = i % std::size_t(channels) == 0 ? 5.0 : 1.0;
            ASSERT_EQ(result[i], v % 2 ? kept : 9.0) << i;
        }
    }
}

TEST_P(SelectTplTypes, StrategyAndCopies)
{
    const PixelType type = GetParam();
    auto image = TestImages::makeImageOfType(type, TestImages::smallGrid, 1, [](std::size_t) { return 1; });
    const auto node = select(Array<SharedImage>(*image) > 0.5, Array<SharedImage>(*image), 9.0);
    // These three types are kept on the CPU even with one channel; single-precision shader
    // arithmetic cannot represent all their values.
    const bool gpuType = type != PixelType::Int && type != PixelType::UnsignedInt && type != PixelType::Double;
    EXPECT_EQ(node.deviceStrategy(), gpuType ? DeviceStrategy::FollowData : DeviceStrategy::CpuOnly);
    EXPECT_EQ(node.convertToMemImgExpr<float>().deviceStrategy(), DeviceStrategy::CpuOnly);
    auto wide = TestImages::makeImageOfType(type, TestImages::smallGrid, 5, [](std::size_t) { return 1; });
    // Five channels in the operand are enough to keep the tree on the CPU, although the condition
    // has one channel and might be of a type the GPU takes.
    EXPECT_EQ(select(Array<SharedImage>(*image) > 0.5, Array<SharedImage>(*wide), 9.0).deviceStrategy(),
              DeviceStrategy::CpuOnly);

    // A copy keeps both layouts and starts its leaves unnamed.
    (void)node.evalString(true);
    // Condition and operand read the same image and therefore share the name img0; with two
    // images, as in the shader test below, the operand becomes img1.
    ASSERT_EQ(node.whenTrue().glslName(), "img0");
    const auto copy = node;
    EXPECT_EQ(copy.imgDesc(), node.imgDesc());
    EXPECT_EQ(copy.conditionDesc(), node.conditionDesc());
    EXPECT_EQ(copy.whenTrue().glslName(), "uninitialized");
}

INSTANTIATE_TEST_SUITE_P(EveryElementType, SelectTplTypes,
                         testing::Values(PixelType::Byte, PixelType::UnsignedByte, PixelType::Short,
                                         PixelType::UnsignedShort, PixelType::Int, PixelType::UnsignedInt,
                                         PixelType::Float, PixelType::Double),
                         [](const testing::TestParamInfo<PixelType>& info) {
                             // GoogleTest needs a distinct name made of letters and digits for
                             // each parameter, which the number of the enumerator provides.
                             return "Pixel" + std::to_string(int(info.param));
                         });

TEST(SelectTplTest, TheShaderYieldsOnlyTheChosenOperand)
{
    auto condition = TestImages::makeImage<float>(TestImages::smallGrid);
    auto values = TestImages::makeImage<float>(TestImages::smallGrid, 3);
    const auto node = select(Array<SharedImage>(*condition) > 0.5, Array<SharedImage>(*values), 2.0);
    // Both branches are widened to vec3 to match the three-channel operand, while the condition is
    // reduced to a single float. Passing true names the tree first, and the uniform list below
    // relies on those names.
    EXPECT_EQ(node.evalString(true), "(float(greaterThan((texture(img0, texCoord).x), (scalard0))) != 0.0 ? "
                                     "vec3(texture(img1, texCoord).xyz) : vec3(scalard1))");
    const std::vector<const internal::GlExprInterface*> children = static_cast<const internal::SelectGl&>(node).children();
    ASSERT_EQ(children.size(), 3u);
    EXPECT_EQ(children[0], &node.condition());
    EXPECT_EQ(children[1], &node.lhs());
    EXPECT_EQ(children[2], &node.rhs());
    std::string uniforms;
    node.getUniformDefinitionList(uniforms, {}, "");
    // The order follows the children: the condition's image and threshold come first, then the
    // operand's image, then the constant.
    EXPECT_EQ(uniforms, "uniform sampler3D img0;\nuniform float scalard0;\nuniform sampler3D img1;\nuniform float scalard1;\n");
}

TEST(SelectTplTest, OverAnImageSetEachFrameIsSelectedOnItsOwn)
{
    SharedImageSet set;
    for (int frame = 0; frame < 3; ++frame)
        set.add(TestImages::makeImage<float>(ImageDescriptor(PixelType::Float, TestImages::smallGrid, 1),
                                             [frame](std::size_t v) { return double(v + std::size_t(frame)); }));
    const auto node = select(Array<SharedImageSet>(set) > 5.0, Array<SharedImageSet>(set), -1.0);
    EXPECT_EQ(node.numImgs(), 3);
    // The set is read and written by the same assignment. Voxel v of a frame holds v plus the
    // frame number, so voxels up to 5 take -1 in frame 0 but only those up to 3 do in frame 2; a
    // decision shared between frames would fail.
    Array<SharedImageSet>{set} = node;
    for (int frame = 0; frame < 3; ++frame)
    {
        const std::vector<float> values = TestImages::values<float>(*set.get(frame));
        for (std::size_t v = 0; v < TestImages::smallGridVoxels; ++v)
            ASSERT_EQ(values[v], v + std::size_t(frame) > 5 ? float(v + std::size_t(frame)) : -1.0f) << frame;
    }
}

TEST(SelectTplTest, OperandsOffTheTargetsLayoutAreRefused)
{
    auto condition = TestImages::makeImage<float>(Eigen::Vector3i(3, 2, 1));
    auto values = TestImages::makeImage<float>(TestImages::smallGrid);
    auto target = TestImages::makeImage<float>(TestImages::smallGrid);
    // The capture has to exist before the assignment, or the warning counted below would be
    // missed.
    ScopedLogCapture log;
    Array<SharedImage>{*target} = select(Array<SharedImage>(*condition) > 0.5, Array<SharedImage>(*values), 2.0);
    EXPECT_EQ(TestImages::values<float>(*target), std::vector<float>(TestImages::smallGridVoxels, 0.0f));
    // Refusal comes before any write: the target keeps its zeros, its revision does not move, and
    // a single warning is logged for the whole assignment.
    EXPECT_EQ(target->memRevision(), 0u);
    EXPECT_EQ(log.messages(Log::Warning).size(), 1u);
}
