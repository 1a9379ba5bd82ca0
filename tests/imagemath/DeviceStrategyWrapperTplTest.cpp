/*
 * Exercises a wrapper that attaches a requested device strategy to an expression and otherwise
 * passes through to it. Shape, GLSL text, uniform declarations, program arguments and evaluated
 * values must come from the operand, while the reported strategy is the request limited by what
 * the operand allows.
 */
#include "imagemath/Array.h"
#include "imagemath/DeviceStrategyWrapperTpl.h"
#include "imagemath/Scalar.h"

#include "tests/imagemath/TestImages.h"

#include <gtest/gtest.h>

using namespace Revududu;
using namespace Revududu::ImageMath;
using internal::DeviceStrategyWrapperTpl;

TEST(DeviceStrategyWrapperTplTest, CapsTheStrategyAndOtherwiseShowsItsOperand)
{
    auto floats = TestImages::makeImage<float>(Eigen::Vector3i(2, 2, 1), 3);
    auto ints = TestImages::makeImage<int>(Eigen::Vector3i(2, 2, 1));
    const DeviceStrategyWrapperTpl<Array<SharedImage>> overFloat(Array<SharedImage>(*floats), DeviceStrategy::PreferGpu);
    const DeviceStrategyWrapperTpl<Array<SharedImage>> overInt(Array<SharedImage>(*ints), DeviceStrategy::PreferGpu);
    EXPECT_EQ(overFloat.deviceStrategy(), DeviceStrategy::PreferGpu);
    // The int leaf permits only the CPU, which overrides the PreferGpu request.
    EXPECT_EQ(overInt.deviceStrategy(), DeviceStrategy::CpuOnly);
    EXPECT_EQ(overFloat.imgDesc(), floats->descriptor());
    EXPECT_EQ(overFloat.numImgs(), 1);

    EXPECT_EQ(overFloat.evalString(true), "texture(img0, texCoord).xyz");
    EXPECT_EQ(overFloat.evalString(false), overFloat.wrapped().evalString(false));
    const auto children = overFloat.children();
    ASSERT_EQ(children.size(), 1u);
    // Compares addresses, not text: the child must be the operand held inside the wrapper, not a
    // copy. The cast brings both sides to the same base type.
    EXPECT_EQ(children[0], static_cast<const internal::GlExprInterface*>(&overFloat.wrapped()));
}

TEST(DeviceStrategyWrapperTplTest, ForwardsNamingDeclarationsAndUploads)
{
    const DeviceStrategyWrapperTpl<Scalar<double>> wrapped(Scalar<double>(4.0), DeviceStrategy::PreferGpu);
    EXPECT_EQ(wrapped.evalString(true), "scalard0");
    std::string declarations;
    wrapped.getUniformDefinitionList(declarations, {}, "");
    EXPECT_EQ(declarations, "uniform float scalard0;\n");
    GL::Program program;
    // The prefix goes in front of the name already given, so scalard0 is set as w_scalard0; the
    // argument stays a double although the declaration says float.
    EXPECT_TRUE(wrapped.setArguments(program, {}, "w_"));
    EXPECT_EQ(program.argument<double>("w_scalard0"), 4.0);
}

TEST(DeviceStrategyWrapperTplTest, TheTypedFormEvaluatesTheOperandUnchanged)
{
    auto source = TestImages::makeImage<double>(ImageDescriptor(PixelType::Double, Eigen::Vector3i(3, 1, 1)),
                                                [](std::size_t i) { return 1.5 * double(i); });
    auto target = TestImages::makeImage<double>(Eigen::Vector3i(3, 1, 1));
    const DeviceStrategyWrapperTpl<Array<SharedImage>> copy(Array<SharedImage>(*source), DeviceStrategy::PreferGpu);
    const auto typed = copy.convertToMemImgExpr<double>();
    // Conversion keeps the request, but the double leaf still limits the effective strategy to the
    // CPU, hence the exact comparison below.
    EXPECT_EQ(typed.storedStrategy(), DeviceStrategy::PreferGpu);
    EXPECT_EQ(typed.deviceStrategy(), DeviceStrategy::CpuOnly);
    Array<SharedImage>{*target} = copy;
    const double* e = TestImages::elements<double>(*target);
    EXPECT_EQ(std::vector<double>(e, e + 3), (std::vector<double>{0.0, 1.5, 3.0}));
}
