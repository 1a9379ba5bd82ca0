/*
 * Maps an element type code and channel count to OpenGL texture constants, and maps an internal
 * format back to its GLSL image declaration. Both directions read the same constant Family tables:
 * familyFor() picks one by type code, while glslImageFormat() searches them all. In each table the
 * entry at index channels - 1 lines up across internal formats and GLSL names, so an edit to one
 * array must be matched in the other.
 */
#include "platform/gl/TextureFormat.h"

#include <epoxy/gl.h>

#include <algorithm>
#include <iterator>

namespace Revududu::GL
{
namespace
{
// Per channel count 1 to 4 (three held in four): internal formats of one element type, and
// the names GLSL gives them as image formats.
struct Family
{
    GLenum internal[4];
    const char* glslFormat[4];
    const char* glslImageType;
    // Selects the _INTEGER transfer formats; OpenGL rejects a transfer that pairs an integer
    // internal format with a plain one.
    bool integer;
    GLenum type;
    // Bytes of one channel of `type` in memory, which may differ from the width inside the
    // texture.
    int bytes;
};

constexpr Family signedBytes{
    {GL_R8I, GL_RG8I, GL_RGBA8I, GL_RGBA8I}, {"r8i", "rg8i", "rgba8i", "rgba8i"}, "iimage3D", true, GL_BYTE, 1};
constexpr Family unsignedBytes{{GL_R8UI, GL_RG8UI, GL_RGBA8UI, GL_RGBA8UI},
                               {"r8ui", "rg8ui", "rgba8ui", "rgba8ui"}, "uimage3D", true, GL_UNSIGNED_BYTE, 1};
constexpr Family signedShorts{{GL_R16I, GL_RG16I, GL_RGBA16I, GL_RGBA16I},
                              {"r16i", "rg16i", "rgba16i", "rgba16i"}, "iimage3D", true, GL_SHORT, 2};
constexpr Family unsignedShorts{{GL_R16UI, GL_RG16UI, GL_RGBA16UI, GL_RGBA16UI},
                                {"r16ui", "rg16ui", "rgba16ui", "rgba16ui"}, "uimage3D", true, GL_UNSIGNED_SHORT, 2};
constexpr Family signedInts{{GL_R32I, GL_RG32I, GL_RGBA32I, GL_RGBA32I},
                            {"r32i", "rg32i", "rgba32i", "rgba32i"}, "iimage3D", true, GL_INT, 4};
constexpr Family unsignedInts{{GL_R32UI, GL_RG32UI, GL_RGBA32UI, GL_RGBA32UI},
                              {"r32ui", "rg32ui", "rgba32ui", "rgba32ui"}, "uimage3D", true, GL_UNSIGNED_INT, 4};
constexpr Family floats{{GL_R32F, GL_RG32F, GL_RGBA32F, GL_RGBA32F},
                        {"r32f", "rg32f", "rgba32f", "rgba32f"}, "image3D", false, GL_FLOAT, 4};
// An rgba16f texel has 16 bits per channel in the texture but travels as 4 channels of 4 bytes, 16
// bytes in all.
constexpr Family halfFloats{{GL_R16F, GL_RG16F, GL_RGBA16F, GL_RGBA16F},
                            {"r16f", "rg16f", "rgba16f", "rgba16f"}, "image3D", false, GL_FLOAT, 4};

constexpr const Family* families[] = {&signedBytes, &unsignedBytes, &signedShorts, &unsignedShorts,
                                      &signedInts,  &unsignedInts,  &floats,       &halfFloats};

const Family* familyFor(int typeCode)
{
    switch (typeCode)
    {
        case GL_BYTE: return &signedBytes;
        case GL_UNSIGNED_BYTE: return &unsignedBytes;
        case GL_SHORT: return &signedShorts;
        case GL_UNSIGNED_SHORT: return &unsignedShorts;
        case GL_INT: return &signedInts;
        case GL_UNSIGNED_INT: return &unsignedInts;
        case GL_FLOAT:
        // Doubles share the float table, whose transfer type is GL_FLOAT, so the caller must hand
        // over converted 32-bit values.
        case GL_DOUBLE: return &floats;
        case GL_HALF_FLOAT: return &halfFloats;
        default: return nullptr;
    }
}
}    // namespace

std::optional<TextureFormat> textureFormatFor(int typeCode, int channels)
{
    const Family* family = familyFor(typeCode);
    if (!family || channels < 1 || channels > 4)
        return std::nullopt;
    static constexpr GLenum plain[4] = {GL_RED, GL_RG, GL_RGB, GL_RGBA};
    static constexpr GLenum integer[4] = {GL_RED_INTEGER, GL_RG_INTEGER, GL_RGB_INTEGER, GL_RGBA_INTEGER};
    const std::size_t c = std::size_t(channels - 1);
    // Three channels of GL_BYTE give c = 2: internal format GL_RGBA8I, transfer format
    // GL_RGB_INTEGER and 3 bytes per texel.
    return TextureFormat{family->internal[c], family->integer ? integer[c] : plain[c], family->type, channels,
                         family->bytes};
}

std::optional<TextureFormat> floatTextureFormat(int channels)
{
    return textureFormatFor(GL_FLOAT, channels);
}

std::optional<GlslImageFormat> glslImageFormat(unsigned internalFormat)
{
    for (const Family* family : families)
    {
        // GL_RGBA8I stands at index 2 and 3; the search stops at 2, and both hold the name rgba8i.
        const GLenum* found = std::find(std::begin(family->internal), std::end(family->internal), internalFormat);
        if (found != std::end(family->internal))
            return GlslImageFormat{family->glslFormat[found - family->internal], family->glslImageType};
    }
    return std::nullopt;
}
}    // namespace Revududu::GL
