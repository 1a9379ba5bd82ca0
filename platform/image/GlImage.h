#pragma once

#include "platform/image/ImageDescriptor.h"

namespace Revududu
{
/// The GPU copy of an image: a texture of the image's layout.
///
/// The stand-in host evaluates nothing on the GPU, so a GlImage holds no texels: it records
/// that an image has a GPU copy and its layout. Its contents read as zero.
class GlImage
{
public:
    explicit GlImage(const ImageDescriptor& descriptor)
        : m_descriptor(descriptor)
    {
    }

    const ImageDescriptor& descriptor() const { return m_descriptor; }

private:
    ImageDescriptor m_descriptor;
};
}    // namespace Revududu
