/*
 * Checks a unary function node such as exp or abs from three sides: the shader text and
 * declarations it produces, the image description it reports, and the values it computes on the
 * CPU. The node adds only the function call; names, uniforms and grid come from its operand.
 * Naming has to happen before declarations or uploads are requested, which is why the tests call
 * evalString(true) first.
 */
#include "imagemath/Array.h"
#include "imagemath/Operators.h"
#include "imagemath/UnaryOpTpl.h"

#include "tests/imagemath/CountingLeaf.h"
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
}

TEST(UnaryOpTplTest, TheShaderTextWrapsTheOperandsAndNamesTheTreeOnce)
{
    auto image = TestImages::makeImage<float>(Eigen::Vector3i(2, 2, 1));
    EXPECT_EQ(exp(Array<SharedImage>(*image)).evalString(true), "exp(texture(img0, texCoord).x)");
    EXPECT_EQ(exp(exp(Array<SharedImage>(*image) * 2.0)).evalString(true),
              "exp(exp((texture(img0, texCoord).x)*(scalard0)))");
    // With false no names are handed out, so a fresh leaf still shows its placeholder instead of
    // img0.
    EXPECT_EQ(abs(Array<SharedImage>(*image)).evalString(false), "abs(texture(uninitialized, texCoord).x)");

    const TestImages::CountingLeaf leaf(ImageDescriptor(PixelType::Float, Eigen::Vector3i(2, 2, 1)));
    const auto nested = exp(abs(exp(leaf)));
    EXPECT_EQ(nested.evalString(true), "exp(abs(exp(counting)))");
    // Three nested nodes still name the leaf once: only the outermost call passes on the request
    // to name.
    EXPECT_EQ(leaf.counts().namings, 1);
}

TEST(UnaryOpTplTest, DeclarationsAndUploadsAreTheOperandsAlone)
{
    auto image = TestImages::makeImage<float>(Eigen::Vector3i(2, 2, 1));
    const auto inner = Array<SharedImage>(*image) * 2.0;
    const auto node = exp(inner);
    (void)node.evalString(true);
    // The operand is asked through the node, because the names were given to the operand held
    // there.
    std::string nodeUniforms, operandUniforms, variables;
    node.getUniformDefinitionList(nodeUniforms, {}, "");
    node.argument().getUniformDefinitionList(operandUniforms, {}, "");
    node.getVariableDefinitionList(variables, {}, "");
    EXPECT_EQ(nodeUniforms, operandUniforms);
    EXPECT_EQ(nodeUniforms, "uniform sampler3D img0;\nuniform float scalard0;\n");
    EXPECT_EQ(variables, "");
    GL::Program program;
    EXPECT_TRUE(node.setArguments(program, {}, ""));
    EXPECT_EQ(program.argument<double>("scalard0"), 2.0);
    const std::vector<const internal::GlExprInterface*> children =
        static_cast<const internal::UnaryOpGl&>(node).children();
    ASSERT_EQ(children.size(), 1u);
    // Comparing addresses shows that the child is the operand stored in the node, not a copy of
    // it.
    EXPECT_EQ(children[0], &node.operand());
}

TEST(UnaryOpTplTest, TheResultIsDoubleOnTheOperandsGrid)
{
    auto bytes = TestImages::makeImage<unsigned char>(Eigen::Vector3i(4, 3, 2), 3);
    const auto node = exp(Array<SharedImage>(*bytes));
    // Only the pixel type may differ from the source; the 4 × 3 × 2 grid and the three channels
    // must carry over.
    ImageDescriptor expected = bytes->descriptor();
    expected.pixelType = PixelType::Double;
    EXPECT_EQ(node.imgDesc(), expected);
    EXPECT_EQ(node.convertToMemImgExpr<unsigned char>().imgDesc().pixelType, PixelType::Double);
    EXPECT_EQ(node.numImgs(), 1);
    EXPECT_EQ(node.deviceStrategy(), DeviceStrategy::FollowData);
    auto ints = TestImages::makeImage<int>(Eigen::Vector3i(4, 3, 2));
    EXPECT_EQ(abs(Array<SharedImage>(*ints)).deviceStrategy(), DeviceStrategy::CpuOnly);
}

TEST(UnaryOpTplTest, ValuesAreTheFunctionInDoublePrecision)
{
    // exp(-1000) lies below the smallest double and underflows to exactly 0, while NaN must pass
    // through.
    const std::vector<double> in{0.0, notANumber, -1000.0, 1.0, -2.5};
    auto source = TestImages::makeImage<double>(ImageDescriptor(PixelType::Double, Eigen::Vector3i(5, 1, 1)),
                                                [&](std::size_t i) { return in[i]; });
    auto target = TestImages::makeImage<double>(Eigen::Vector3i(5, 1, 1));
    // The braces matter: with parentheses this statement would declare a new variable named target
    // instead of assigning to a temporary.
    Array<SharedImage>{*target} = exp(Array<SharedImage>(*source));
    const std::vector<double> e = TestImages::values<double>(*target);
    EXPECT_EQ(e[0], 1.0);
    EXPECT_TRUE(std::isnan(e[1]));
    EXPECT_EQ(e[2], 0.0);
    EXPECT_EQ(e[3], std::exp(1.0));
    EXPECT_EQ(e[4], std::exp(-2.5));

    // The typed form directly.
    using Leaf = Array<TypedImage<double>, double, false>;
    auto& typedSource = static_cast<TypedImage<double>&>(*source->mem());
    auto& typedTarget = static_cast<TypedImage<double>&>(*target->mem());
    // Overwrites the exp results in the same target, working on the typed memory without the
    // shared image.
    Leaf{&typedTarget} = abs(Leaf(&typedSource));
    const std::vector<double> a = TestImages::values<double>(*target);
    EXPECT_EQ(a[2], 1000.0);
    EXPECT_EQ(a[4], 2.5);
    EXPECT_TRUE(std::isnan(a[1]));
}
