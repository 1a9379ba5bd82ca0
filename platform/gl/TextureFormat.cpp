#include "platform/gl/TextureFormat.h"

#include <epoxy/gl.h>

namespace Revududu::GL
{
namespace
{
// Per channel count 1 to 4 (three held in four): internal formats of one element type.
struct Family
{
    GLenum internal[4];
    bool integer;
    GLenum type;
    int bytes;
};

std::optional<Family> familyFor(int typeCode)
{
    switch (typeCode)
    {
        case GL_BYTE: return Family{{GL_R8I, GL_RG8I, GL_RGBA8I, GL_RGBA8I}, true, GL_BYTE, 1};
        case GL_UNSIGNED_BYTE: return Family{{GL_R8UI, GL_RG8UI, GL_RGBA8UI, GL_RGBA8UI}, true, GL_UNSIGNED_BYTE, 1};
        case GL_SHORT: return Family{{GL_R16I, GL_RG16I, GL_RGBA16I, GL_RGBA16I}, true, GL_SHORT, 2};
        case GL_UNSIGNED_SHORT:
            return Family{{GL_R16UI, GL_RG16UI, GL_RGBA16UI, GL_RGBA16UI}, true, GL_UNSIGNED_SHORT, 2};
        case GL_INT: return Family{{GL_R32I, GL_RG32I, GL_RGBA32I, GL_RGBA32I}, true, GL_INT, 4};
        case GL_UNSIGNED_INT: return Family{{GL_R32UI, GL_RG32UI, GL_RGBA32UI, GL_RGBA32UI}, true, GL_UNSIGNED_INT, 4};
        case GL_FLOAT:
        case GL_DOUBLE: return Family{{GL_R32F, GL_RG32F, GL_RGBA32F, GL_RGBA32F}, false, GL_FLOAT, 4};
        case GL_HALF_FLOAT: return Family{{GL_R16F, GL_RG16F, GL_RGBA16F, GL_RGBA16F}, false, GL_FLOAT, 4};
        default: return std::nullopt;
    }
}
}    // namespace

std::optional<TextureFormat> textureFormatFor(int typeCode, int channels)
{
    const std::optional<Family> family = familyFor(typeCode);
    if (!family || channels < 1 || channels > 4)
        return std::nullopt;
    static constexpr GLenum plain[4] = {GL_RED, GL_RG, GL_RGB, GL_RGBA};
    static constexpr GLenum integer[4] = {GL_RED_INTEGER, GL_RG_INTEGER, GL_RGB_INTEGER, GL_RGBA_INTEGER};
    const std::size_t c = std::size_t(channels - 1);
    return TextureFormat{family->internal[c], family->integer ? integer[c] : plain[c], family->type, channels,
                         family->bytes};
}

std::optional<TextureFormat> floatTextureFormat(int channels)
{
    return textureFormatFor(GL_FLOAT, channels);
}
}    // namespace Revududu::GL
