/*
 * Checks the mapping from pixel type codes and channel counts to texture formats, and that texels
 * survive the trip through textures of those formats. Each parameter row is used twice: once for
 * plain upload and download, and once for a copy made by a compute shader that declares the
 * matching GLSL image format. Further tests cover combinations without a format, sizes that cannot
 * be created, and sampler settings. The format lookups are checked with GL turned off too, while
 * the texel comparisons need a context.
 */
#include "platform/gl/Program.h"
#include "platform/gl/Sampler.h"
#include "platform/gl/Texture3D.h"
#include "platform/gl/TextureFormat.h"
#include "tests/support/GlExpectations.h"

#include <epoxy/gl.h>

#include <gtest/gtest.h>

#include <cstdint>
#include <string>
#include <vector>

using namespace Revududu;

namespace
{
// The first two fields are the input of textureFormatFor(); the others are what the lookups must
// return for it.
struct FormatCase
{
    int typeCode;
    int channels;
    GLenum internalFormat;
    // Size of a channel in the memory that is uploaded and downloaded, not in the texture: the
    // GL_R16F row has 4 here, since its texels are passed as 32-bit floats.
    int bytesPerChannel;
    const char* glslQualifier;
    const char* glslImageType;
};

class TextureFormatTest : public testing::TestWithParam<FormatCase>
{
};

// Bytes that every format keeps exactly: small integers stored in the element type.
std::vector<std::uint8_t> texelsOf(const GL::TextureFormat& f, std::size_t texels)
{
    std::vector<std::uint8_t> bytes(texels * f.bytesPerTexel());
    for (std::size_t e = 0; e < texels * std::size_t(f.channels); ++e)
    {
        // Unsigned types get 0 to 49 and the others -25 to 24, repeating every 50 elements, so
        // signed formats are tested on both sides of zero.
        const int value = int(e % 50) - (f.type == GL_UNSIGNED_BYTE || f.type == GL_UNSIGNED_SHORT || f.type == GL_UNSIGNED_INT ? 0 : 25);
        switch (f.type)
        {
            case GL_BYTE: reinterpret_cast<std::int8_t*>(bytes.data())[e] = std::int8_t(value); break;
            case GL_UNSIGNED_BYTE: bytes[e] = std::uint8_t(value); break;
            // The factors spread the values over the type without overflow: 16-bit values reach
            // -25000 when signed and 49000 when unsigned, 32-bit ones -2000000000 and 3920000000.
            case GL_SHORT: reinterpret_cast<std::int16_t*>(bytes.data())[e] = std::int16_t(value * 1000); break;
            case GL_UNSIGNED_SHORT: reinterpret_cast<std::uint16_t*>(bytes.data())[e] = std::uint16_t(value * 1000); break;
            case GL_INT: reinterpret_cast<std::int32_t*>(bytes.data())[e] = value * 80000000; break;
            case GL_UNSIGNED_INT: reinterpret_cast<std::uint32_t*>(bytes.data())[e] = std::uint32_t(value) * 80000000u; break;
            // Multiples of 0.5 from -12.5 to 12 are exact even in half precision, so the GL_R16F
            // row can be compared byte for byte as well.
            default: reinterpret_cast<float*>(bytes.data())[e] = float(value) * 0.5f; break;
        }
    }
    return bytes;
}
}    // namespace

TEST_P(TextureFormatTest, EveryPixelTypeHasAFormatThatKeepsItsValues)
{
    const FormatCase c = GetParam();
    const std::optional<GL::TextureFormat> format = GL::textureFormatFor(c.typeCode, c.channels);
    ASSERT_TRUE(format);
    EXPECT_EQ(format->internalFormat, c.internalFormat);
    // For three channels this stays 3 although the internal format has four. The caller's data has
    // no fourth channel, and texelsOf() sizes its bytes by this count.
    EXPECT_EQ(format->channels, c.channels);
    EXPECT_EQ(format->bytesPerChannel, c.bytesPerChannel);

    // These are 3 * 2 * 5 = 30 texels. A row of three one-byte texels is not a multiple of 4
    // bytes, so OpenGL's default row alignment would shift the data if it were left in force.
    const Eigen::Vector3i size(3, 2, 5);
    const std::vector<std::uint8_t> texels = texelsOf(*format, 30);
    const auto zero = GL::Texture3D::create(*format, size);
    const auto filled = GL::Texture3D::create(*format, size, texels.data());
    if (!Testing::glTurnedOn())
    {
        EXPECT_FALSE(zero);
        return;
    }
    ASSERT_TRUE(zero && filled);
    EXPECT_EQ(filled->byteSize(), texels.size());
    // The filler differs from both expected results, so a download that writes nothing cannot pass
    // for a texture of zeros.
    std::vector<std::uint8_t> back(texels.size(), 0xAB);
    ASSERT_TRUE(zero->download(back.data()));
    EXPECT_EQ(back, std::vector<std::uint8_t>(texels.size(), 0));
    ASSERT_TRUE(filled->download(back.data()));
    EXPECT_EQ(back, texels);
    ASSERT_TRUE(zero->upload(texels.data()));
    ASSERT_TRUE(zero->download(back.data()));
    EXPECT_EQ(back, texels);
}

TEST_P(TextureFormatTest, AShaderDeclaringItsGlslImageFormatCopiesTexelsUnchanged)
{
    const FormatCase c = GetParam();
    const std::optional<GL::TextureFormat> format = GL::textureFormatFor(c.typeCode, c.channels);
    ASSERT_TRUE(format);
    const std::optional<GL::GlslImageFormat> glsl = GL::glslImageFormat(format->internalFormat);
    ASSERT_TRUE(glsl);
    EXPECT_STREQ(glsl->qualifier, c.glslQualifier);
    EXPECT_STREQ(glsl->imageType, c.glslImageType);

    // A declaration that does not fit the texture fails to compile or reads other texels.
    const std::string declaration = std::string(glsl->qualifier) + ") uniform " + glsl->imageType;
    const auto program = GL::Program::createCompute("#version 450 core\n"
                                                    "layout(local_size_x = 1) in;\n"
                                                    "layout(binding = 0, " + declaration + " source;\n"
                                                    "layout(binding = 1, " + declaration + " copy;\n"
                                                    "void main()\n"
                                                    "{\n"
                                                    "    ivec3 texel = ivec3(gl_GlobalInvocationID);\n"
                                                    "    imageStore(copy, texel, imageLoad(source, texel));\n"
                                                    "}\n");
    const Eigen::Vector3i size(3, 2, 5);
    const std::vector<std::uint8_t> texels = texelsOf(*format, 30);
    const auto source = GL::Texture3D::create(*format, size, texels.data());
    const auto copy = GL::Texture3D::create(*format, size);
    if (!Testing::glTurnedOn())
        return;
    ASSERT_TRUE(program && source && copy);
    // The units 0 and 1 must match the bindings in the shader. The flag is true for the image the
    // shader writes.
    source->bindImage(0, false);
    copy->bindImage(1, true);
    // With a local size of 1, using the texture size as the group count runs the shader once per
    // texel.
    ASSERT_TRUE(program->dispatchCompute(size));
    std::vector<std::uint8_t> back(texels.size(), 0xAB);
    ASSERT_TRUE(copy->download(back.data()));
    EXPECT_EQ(back, texels);
}

// The rows with three channels expect four-channel internal formats, as GLSL has no image format
// with three.
INSTANTIATE_TEST_SUITE_P(
    PixelTypes, TextureFormatTest,
    testing::Values(FormatCase{5120, 1, GL_R8I, 1, "r8i", "iimage3D"}, FormatCase{5121, 2, GL_RG8UI, 1, "rg8ui", "uimage3D"},
                    FormatCase{5122, 3, GL_RGBA16I, 2, "rgba16i", "iimage3D"},
                    FormatCase{5123, 4, GL_RGBA16UI, 2, "rgba16ui", "uimage3D"},
                    FormatCase{5124, 1, GL_R32I, 4, "r32i", "iimage3D"},
                    FormatCase{5125, 3, GL_RGBA32UI, 4, "rgba32ui", "uimage3D"},
                    FormatCase{5126, 3, GL_RGBA32F, 4, "rgba32f", "image3D"},
                    FormatCase{5126, 1, GL_R32F, 4, "r32f", "image3D"}, FormatCase{5130, 2, GL_RG32F, 4, "rg32f", "image3D"},
                    FormatCase{5131, 1, GL_R16F, 4, "r16f", "image3D"}),
    [](const testing::TestParamInfo<FormatCase>& info) {
        // The channel count is needed in the name because code 5126 appears twice and GoogleTest
        // requires unique names.
        return "type" + std::to_string(info.param.typeCode) + "x" + std::to_string(info.param.channels);
    });

TEST(TextureFormatTest, OtherCodesAndChannelCountsHaveNone)
{
    EXPECT_FALSE(GL::textureFormatFor(5126, 0));
    EXPECT_FALSE(GL::textureFormatFor(5126, 5));
    EXPECT_FALSE(GL::textureFormatFor(1234, 1));
    EXPECT_EQ(GL::floatTextureFormat(2)->internalFormat, unsigned(GL_RG32F));
    EXPECT_FALSE(GL::glslImageFormat(GL_RGB32F));
}

TEST(Texture3DTest, ATextureBeyondTheDriversLimitIsNotMade)
{
    // A depth of 1 << 20 is 1048576 layers. Both this and the zero width below must give null with
    // or without GL, so the test needs no branch.
    EXPECT_FALSE(GL::Texture3D::create(*GL::floatTextureFormat(1), Eigen::Vector3i(1, 1, 1 << 20)));
    EXPECT_FALSE(GL::Texture3D::create(*GL::floatTextureFormat(1), Eigen::Vector3i(0, 1, 1)));
}

TEST(Texture3DTest, ASamplerCarriesFilterWrapAndBorder)
{
    const auto sampler = GL::Sampler::create(GL_LINEAR, GL_CLAMP_TO_BORDER, Eigen::Vector4f(1, 2, 3, 4));
    if (!Testing::glTurnedOn())
    {
        EXPECT_FALSE(sampler);
        return;
    }
    ASSERT_TRUE(sampler);
    GLint filter = 0;
    GLint wrap = 0;
    GLfloat border[4] = {};
    glGetSamplerParameteriv(sampler->id(), GL_TEXTURE_MAG_FILTER, &filter);
    // Reading the third axis shows that the wrap mode is also applied along the depth.
    glGetSamplerParameteriv(sampler->id(), GL_TEXTURE_WRAP_R, &wrap);
    glGetSamplerParameterfv(sampler->id(), GL_TEXTURE_BORDER_COLOR, border);
    EXPECT_EQ(filter, GL_LINEAR);
    EXPECT_EQ(wrap, GL_CLAMP_TO_BORDER);
    // The border value 4 lies above 1, so this also shows that the colour is stored unclamped.
    EXPECT_EQ(border[3], 4.0f);
}
