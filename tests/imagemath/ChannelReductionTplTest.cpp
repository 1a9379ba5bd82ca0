/*
 * Exercises sums over the channels of a weighted image: their values, descriptor, shader text and
 * refusals. rowSum builds the expression, and a test gets values from it either through the typed
 * form, as valueAtFirstVoxel does, or by assigning it to an Array over a target image. Assignments
 * are then judged by the target's memory and the captured warnings. The shader checks depend on
 * call order, because evalString gives the expression its name.
 */
#include "imagemath/Array.h"
#include "imagemath/ChannelReductionTpl.h"
#include "imagemath/ChannelWiseScalar.h"
#include "imagemath/DeviceStrategyWrapperTpl.h"
#include "imagemath/Operators.h"
#include "platform/core/ScopedLogCapture.h"

#include "tests/imagemath/TestImages.h"

#include <gtest/gtest.h>

#include <cmath>

using namespace Revududu;
using namespace Revududu::ImageMath;
using internal::ChannelReductionTpl;

namespace
{
using Row = internal::BinaryOpTpl<ImgOps::mult, Array<SharedImage>, ChannelWiseScalar<double, 3>>;
using RowSum = ChannelReductionTpl<ImgOps::add, Row>;

// There is one weight per channel, so a voxel (f0, f1, f2) gives f0·w0 + f1·w1 + f2·w2, one row of
// a matrix times the voxel's vector.
RowSum rowSum(SharedImage& field, const Eigen::Vector3d& weights)
{
    return RowSum(Array<SharedImage>(field) * ChannelWiseScalar<double, 3>(weights));
}

// Evaluates the typed form of `sum` at voxel 0 element by element and voxel by voxel; both
// must agree.
template <class T, class E>
double valueAtFirstVoxel(const E& sum)
{
    const auto typed = sum.template convertToMemImgExpr<T>();
    const double element = typed.eval(0, Eigen::Vector4i::Zero());
    double voxel = 0.0;
    typed.template evalVoxel<1>(0, Eigen::Vector4i::Zero(), 1, &voxel);
    // 0.0 == -0.0 holds, so the sign has to be compared on its own.
    EXPECT_EQ(std::signbit(element), std::signbit(voxel));
    EXPECT_TRUE(element == voxel || (std::isnan(element) && std::isnan(voxel)));
    return element;
}
}    // namespace

TEST(ChannelReductionTplTest, ChannelsAreAddedOneAfterTheOtherInChannelOrder)
{
    // Near 1e16 neighbouring doubles are 2 apart, so 1 + 1e16 rounds back to 1e16 and the first
    // channel is lost. That makes the order of the additions visible in the result.
    auto field = TestImages::makeImage<double>(ImageDescriptor(PixelType::Double, Eigen::Vector3i::Ones(), 3),
                                               [](std::size_t c) { return c == 0 ? 1.0 : c == 1 ? 1e16 : -1e16; });
    // ((1 + 1e16) − 1e16) is 0; adding the last two channels first would give 1.
    EXPECT_EQ(valueAtFirstVoxel<double>(rowSum(*field, Eigen::Vector3d(1, 1, 1))), 0.0);
    EXPECT_EQ(valueAtFirstVoxel<double>(rowSum(*field, Eigen::Vector3d(2, 0, 0))), 2.0);

    // One channel: the value itself, a negative zero included (the fold starts with channel 0).
    auto negativeZero = TestImages::makeImage<double>(ImageDescriptor(PixelType::Double, Eigen::Vector3i::Ones()),
                                                      [](std::size_t) { return -0.0; });
    using Single = internal::BinaryOpTpl<ImgOps::mult, Array<SharedImage>, Scalar<double>>;
    // Multiplying by 1.0 keeps the sign of -0.0. A fold that began with 0.0 would compute 0.0 +
    // -0.0 = 0.0 and lose it.
    const ChannelReductionTpl<ImgOps::add, Single> single(Array<SharedImage>(*negativeZero) * 1.0);
    EXPECT_EQ(single.channels(), 1);
    EXPECT_TRUE(std::signbit(valueAtFirstVoxel<double>(single)));
}

TEST(ChannelReductionTplTest, AssignedRowSumsAreDotProductsOfEveryVoxel)
{
    auto field = TestImages::makeImage<short>(ImageDescriptor(PixelType::Short, Eigen::Vector3i(3, 2, 10), 3),
                                              [](std::size_t i) { return int(i % 7) - 3; });
    auto out = TestImages::makeImage<float>(Eigen::Vector3i(3, 2, 10));
    auto sameType = TestImages::makeImage<short>(Eigen::Vector3i(3, 2, 10));
    const Eigen::Vector3d weights(0.5, -2.0, 0.25);
    Array<SharedImage>{*sameType} = rowSum(*field, weights);
    const short* f = TestImages::elements<short>(*field);
    const short* s = TestImages::elements<short>(*sameType);
    for (int v = 0; v < 60; ++v)
    {
        // Grouped like the fold. Voxel 0 holds (-3, -2, -1), which gives (-1.5 + 4) - 0.25 = 2.25
        // before storeAs converts it to short.
        const double expected = (f[3 * v] * 0.5 + f[3 * v + 1] * -2.0) + f[3 * v + 2] * 0.25;
        ASSERT_EQ(s[v], internal::storeAs<short>(expected)) << v;
    }
    // Every image of a CPU evaluation has the target's element type: a float target is refused
    // there (the GPU evaluator reads images of any element type).
    ScopedLogCapture log;
    // The wrapper forces the CPU path. Without it the GPU evaluator, which accepts mixed element
    // types, might take the float target and no refusal would be seen.
    Array<SharedImage>{*out} = internal::DeviceStrategyWrapperTpl(rowSum(*field, weights), DeviceStrategy::CpuOnly);
    EXPECT_EQ(out->memRevision(), 0u);
    EXPECT_EQ(log.messages(Log::Warning).size(), 1u);
}

TEST(ChannelReductionTplTest, ReportsOneChannelAndTheOperandsImagesAndStrategy)
{
    auto int8Field = TestImages::makeImage<char>(Eigen::Vector3i(4, 3, 2), 3);
    auto floatField = TestImages::makeImage<float>(Eigen::Vector3i(4, 3, 2), 3);
    auto intField = TestImages::makeImage<int>(Eigen::Vector3i(4, 3, 2), 3);
    const RowSum sum = rowSum(*int8Field, Eigen::Vector3d(1, 1, 1));
    EXPECT_EQ(sum.channels(), 3);
    EXPECT_EQ(sum.imgDesc().channels, 1);
    EXPECT_EQ(sum.imgDesc().dimensions(), Eigen::Vector3i(4, 3, 2));
    EXPECT_EQ(sum.imgDesc().pixelType, PixelType::Byte);
    // The untyped sum reports its operand's pixel type, whereas the typed form reports Double
    // whatever the element type of the image.
    EXPECT_EQ(sum.convertToMemImgExpr<char>().imgDesc().pixelType, PixelType::Double);
    EXPECT_EQ(sum.numImgs(), 1);
    EXPECT_EQ(sum.deviceStrategy(), DeviceStrategy::FollowData);
    EXPECT_EQ(rowSum(*floatField, Eigen::Vector3d(1, 1, 1)).deviceStrategy(), DeviceStrategy::FollowData);
    EXPECT_EQ(rowSum(*intField, Eigen::Vector3d(1, 1, 1)).deviceStrategy(), DeviceStrategy::CpuOnly);
}

TEST(ChannelReductionTplTest, ACopyKeepsTheNameAConversionStartsAgain)
{
    auto field = TestImages::makeImage<float>(Eigen::Vector3i(2, 2, 1), 3);
    const RowSum sum = rowSum(*field, Eigen::Vector3d(1, 2, 3));
    EXPECT_EQ(sum.glslName(), "uninitialized");
    // This call replaces "uninitialized" by a real name, although sum is const. It has to come
    // before the definition list, which writes the function under that name.
    EXPECT_EQ(sum.evalString(true), "channelReduction0((texture(img0, texCoord).xyz)*(channelWiseScalard0))");
    std::string functions;
    sum.getVariableDefinitionList(functions, {}, "");
    EXPECT_EQ(functions, "float channelReduction0(vec3 v) { return ((v[0])+(v[1]))+(v[2]); }\n");

    // Taken after evalString, so the copy carries the name and the function that go with the text
    // already produced.
    const RowSum copy = sum;
    EXPECT_EQ(copy.glslName(), "channelReduction0");
    EXPECT_TRUE(copy.declaresFunction());
    const auto typed = sum.convertToMemImgExpr<float>();
    EXPECT_EQ(typed.glslName(), "uninitialized");
    EXPECT_FALSE(typed.declaresFunction());
    EXPECT_EQ(typed.channels(), 3);
}

TEST(ChannelReductionTplTest, TargetsOfSeveralChannelsAreRefused)
{
    auto field = TestImages::makeImage<float>(Eigen::Vector3i(2, 2, 1), 3);
    auto out = TestImages::makeImage<float>(ImageDescriptor(PixelType::Float, Eigen::Vector3i(2, 2, 1), 3),
                                            [](std::size_t) { return 9.0; });
    ScopedLogCapture log;
    // The sum has one channel and the target three. The value is not spread over them: all 2·2·1·3
    // = 12 elements keep their 9.
    Array<SharedImage>{*out} = rowSum(*field, Eigen::Vector3d(1, 1, 1));
    EXPECT_EQ(TestImages::values<float>(*out), std::vector<float>(12, 9.0f));
    EXPECT_EQ(log.messages(Log::Warning).size(), 1u);
}
