#pragma once

#include <cstddef>
#include <optional>

namespace Revududu::GL
{
/// How a texture stores its texels (internal format) and how they travel to and from memory
/// (format and type), all OpenGL constants.
struct TextureFormat
{
    unsigned internalFormat = 0;
    unsigned format = 0;
    unsigned type = 0;
    /// Channels per texel in memory (the texture may hold more: three channels live in a
    /// four-channel format).
    int channels = 0;
    /// Bytes of one channel in memory.
    int bytesPerChannel = 0;

    std::size_t bytesPerTexel() const { return std::size_t(channels) * std::size_t(bytesPerChannel); }
};

/// The texture format for images of an element type, given by its OpenGL type code (5120 to
/// 5126, 5130 double, 5131 half float), with 1 to 4 channels; none for other codes and counts.
///
/// Integer images keep their values exactly in integer formats; float images in 32-bit float
/// formats; half-float images in 16-bit float formats, transferred as 32-bit floats (their
/// memory form); double images, which no texture holds, in 32-bit float formats, transferred
/// as floats. Three channels are held in a four-channel format: a driver need not render into
/// or store to a three-channel one (llvmpipe cannot store RGB32F).
std::optional<TextureFormat> textureFormatFor(int typeCode, int channels);

/// The 32-bit float format of 1 to 4 channels: the values an expression samples.
std::optional<TextureFormat> floatTextureFormat(int channels);

/// How GLSL declares an image variable over a texture (for imageLoad and imageStore): the
/// format qualifier of its layout ("rgba8i") and the image type that reads it ("iimage3D").
struct GlslImageFormat
{
    const char* qualifier = "";
    const char* imageType = "";
};

/// The GLSL declaration of images over textures of `internalFormat`, one of the internal formats
/// that textureFormatFor() gives; none for other formats.
std::optional<GlslImageFormat> glslImageFormat(unsigned internalFormat);
}    // namespace Revududu::GL
