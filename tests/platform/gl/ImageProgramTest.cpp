/*
 * Runs shaders over the texels of 3D textures through ImageProgram and compares the downloaded
 * values with computed ones. A description is built from shader text or a resource name, and
 * compiled() returns a program made from it. Arguments are set on that program before compute()
 * fills a whole target or one region of it.
 */
#include "platform/core/ScopedLogCapture.h"
#include "platform/gl/ImageProgram.h"
#include "platform/gl/Texture3D.h"
#include "tests/support/GlExpectations.h"

#include <gtest/gtest.h>

#include <vector>

using namespace Revududu;

namespace
{
// Every texel receives its own texture coordinate times a uniform.
constexpr const char* texCoordShader = R"(
in vec3 texCoord;
uniform float scale;
out vec4 color;
void main() { color = vec4(texCoord * scale, 1.0); }
)";

// The division assumes channels of 32-bit floats: a 4x3x2 texture with four channels gives 96 of
// them. A failed download is recorded as a failure, but the calling test goes on.
std::vector<float> texelsOf(const GL::Texture3D& texture)
{
    std::vector<float> texels(texture.byteSize() / sizeof(float));
    EXPECT_TRUE(texture.download(texels.data()));
    return texels;
}
}    // namespace

TEST(ImageProgramTest, EveryTexelIsComputedAtItsCentre)
{
    const GL::ImageProgram description(texCoordShader, {}, true);
    EXPECT_FALSE(description.isCompiled());
    const auto program = description.compiled({}, {});
    const Eigen::Vector3i size(4, 3, 2);
    const auto target = GL::Texture3D::create(*GL::floatTextureFormat(4), size);
    if (!Testing::glTurnedOn())
    {
        EXPECT_FALSE(program || target);
        return;
    }
    ASSERT_TRUE(program && target);
    // The static_cast in the next step is only valid if this holds.
    ASSERT_TRUE(dynamic_cast<const GL::ImageProgram*>(program.get()));
    program->setArgument("scale", 2.0);
    ASSERT_TRUE(static_cast<const GL::ImageProgram&>(*program).compute(*target));
    const std::vector<float> texels = texelsOf(*target);
    for (int z = 0; z < size[2]; ++z)
        for (int y = 0; y < size[1]; ++y)
            for (int x = 0; x < size[0]; ++x)
            {
                // Texels lie with x running fastest, then y, then z, at four floats each. Texel
                // (1, 2, 1) starts at ((1 * 3 + 2) * 4 + 1) * 4 = 84.
                const float* t = &texels[std::size_t(((z * size[1] + y) * size[0] + x) * 4)];
                // The half moves the coordinate to the texel's centre, and 2 is the scale set
                // above: for a width of 4, x = 0 gives 2 * 0.5 / 4 = 0.25 and x = 3 gives 1.75.
                const Eigen::Vector3f expected =
                    2.0f * ((Eigen::Vector3f(float(x), float(y), float(z)).array() + 0.5f) / size.cast<float>().array()).matrix();
                EXPECT_FLOAT_EQ(t[0], expected[0]);
                EXPECT_FLOAT_EQ(t[1], expected[1]);
                EXPECT_FLOAT_EQ(t[2], expected[2]);
                EXPECT_EQ(t[3], 1.0f);
            }
}

TEST(ImageProgramTest, ARegionLeavesTheOtherTexelsAlone)
{
    const auto program = GL::ImageProgram(texCoordShader, "", true).compiled({}, {});
    const Eigen::Vector3i size(4, 3, 3);
    const auto target = GL::Texture3D::create(*GL::floatTextureFormat(4), size);
    if (!program || !target)
        GTEST_SKIP() << "no OpenGL";
    program->setArgument("scale", 1.0);
    GL::Cuboid region;
    region.offset = Eigen::Vector3i(1, 1, 1);
    region.size = Eigen::Vector3i(2, 1, 2);
    ASSERT_TRUE(static_cast<const GL::ImageProgram&>(*program).compute(*target, region));
    const std::vector<float> texels = texelsOf(*target);
    for (int z = 0; z < size[2]; ++z)
        for (int y = 0; y < size[1]; ++y)
            for (int x = 0; x < size[0]; ++x)
            {
                // Offset plus size is exclusive: x covers 1 and 2, y only 1. The z range ends at
                // the texture's depth of 3 and so needs no upper test. Texels outside keep the
                // zeros the target was created with.
                const bool inside = x >= 1 && x < 3 && y == 1 && z >= 1;
                const float red = texels[std::size_t(((z * size[1] + y) * size[0] + x) * 4)];
                EXPECT_FLOAT_EQ(red, inside ? (float(x) + 0.5f) / 4.0f : 0.0f) << x << y << z;
            }
}

TEST(ImageProgramTest, AResourceThatIsNotServedLeavesADescriptionThatNeverCompiles)
{
    ScopedLogCapture log;
    const GL::ImageProgram missing("NoSuchRepository/Missing.frag");
    // The error comes from constructing the description, before anything is compiled.
    ASSERT_EQ(log.messages(Log::Error).size(), 1u);
    EXPECT_EQ(log.messages()[0].text, "The shader resource NoSuchRepository/Missing.frag is not available");
    EXPECT_FALSE(missing.compiled({}, {}));
}
