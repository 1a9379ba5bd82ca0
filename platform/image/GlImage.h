#pragma once

#include "platform/image/ImageDescriptor.h"
#include "platform/image/MemImage.h"

#include <memory>

namespace Revududu
{
namespace GL
{
class Texture3D;
}

/// The GPU copy of an image: a 3-D texture of the image's layout (GL::textureFormatFor gives
/// its format per pixel type; three channels are held in a four-channel format).
///
/// Where no texture can hold the image (no OpenGL on this thread, RIVIZED_GL=0, more than four
/// channels, a size beyond the driver's limit) a memory image of the layout stands in for the
/// texture, so that the image still has its contents: texture() is then null and standIn()
/// gives that memory image. Either way download() gives the texels, upload() replaces them.
///
/// A GlImage with a texture must be used on the GL thread (see GL::Context); it may be
/// destroyed anywhere.
class GlImage
{
public:
    /// Zero texels, or `elements` in the memory layout of the descriptor's pixel type (floats
    /// for HalfFloat).
    explicit GlImage(const ImageDescriptor& descriptor, const void* elements = nullptr);
    /// The texels of a memory image; without a texture that memory image itself stands in
    /// (shared, not copied).
    explicit GlImage(std::shared_ptr<MemImage> contents);
    ~GlImage();
    GlImage(const GlImage&) = delete;
    GlImage& operator=(const GlImage&) = delete;

    const ImageDescriptor& descriptor() const { return m_descriptor; }
    /// The texture, or null when a memory image stands in for it.
    GL::Texture3D* texture() const { return m_texture.get(); }
    /// The memory image that stands in for the texture, or null when there is a texture.
    std::shared_ptr<MemImage> standIn() const { return m_standIn; }

    /// Replaces the texels by the elements of a memory image of the same layout; false when the
    /// layout differs or the texture cannot be written.
    bool upload(const MemImage& image);
    /// Copies the texels into a memory image of the same layout; false when the layout differs
    /// or the texture cannot be read.
    bool download(MemImage& image) const;
    /// A new memory image holding the texels; null when the texture cannot be read.
    std::unique_ptr<MemImage> download() const;

private:
    ImageDescriptor m_descriptor;
    std::unique_ptr<GL::Texture3D> m_texture;
    std::shared_ptr<MemImage> m_standIn;
};
}    // namespace Revududu
