/*
 * Covers a constant with one value per channel, as a shader uniform and as a value read on the
 * CPU. It holds no image, and evalString must run before the uniform is declared or set, because
 * it supplies the uniform's name.
 */
#include "imagemath/ChannelWiseScalar.h"

#include <gtest/gtest.h>

using namespace Revududu;
using namespace Revududu::ImageMath;

TEST(ChannelWiseScalarTest, DeclaresAVectorUniformAndUploadsItsValues)
{
    const ChannelWiseScalar<double, 3> c(Eigen::Vector3d(1.5, -2.0, 3.0));
    EXPECT_EQ(c.evalString(true), "channelWiseScalard0");
    std::string declarations;
    c.getUniformDefinitionList(declarations, {}, "");
    EXPECT_EQ(declarations, "uniform vec3 channelWiseScalard0;\n");
    GL::Program program;
    EXPECT_TRUE(c.setArguments(program, {}, ""));
    EXPECT_EQ(program.argument<Eigen::Vector3d>("channelWiseScalard0"), Eigen::Vector3d(1.5, -2.0, 3.0));

    const ChannelWiseScalar<double, 4> four(Eigen::Vector4d(1, 2, 3, 4));
    // Called for its side effect of naming the uniform; the text is not needed.
    four.evalString(true);
    std::string vec4;
    four.getUniformDefinitionList(vec4, {}, "");
    EXPECT_EQ(vec4, "uniform vec4 channelWiseScalard0;\n");
}

TEST(ChannelWiseScalarTest, EachChannelReadsItsOwnValue)
{
    const ChannelWiseScalar<double, 4> c(Eigen::Vector4d(1, 2, 3, 4));
    for (int channel = 0; channel < 4; ++channel)
        EXPECT_EQ(c.eval(99, Eigen::Vector4i(5, 6, 7, channel)), channel + 1.0);
    EXPECT_EQ(c.imgDesc(), ImageDescriptor(PixelType::Double, Eigen::Vector3i::Ones(), 4));
    EXPECT_EQ(c.numImgs(), 0);
    // The constant's own grid is 1×1×1, yet a 9×9×9 target is accepted: only a channel beyond the
    // fourth makes it unreadable.
    EXPECT_TRUE(c.readableFor(ImageDescriptor(PixelType::Float, Eigen::Vector3i(9, 9, 9), 4)));
    EXPECT_FALSE(c.readableFor(ImageDescriptor(PixelType::Float, Eigen::Vector3i(9, 9, 9), 5)));
}
