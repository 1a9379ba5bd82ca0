/*
 * Keeps an image's elements in a 3D texture, or in a memory image standing in when no texture
 * could be made. The constructors decide between the two; upload() and download() follow that
 * choice after refusing an image whose layout differs. Double elements are narrowed to float on
 * the way into a texture and widened on the way back.
 */
#include "platform/image/GlImage.h"

#include "platform/gl/Texture3D.h"
#include "platform/image/TypedImage.h"

#include <algorithm>
#include <cstring>
#include <vector>

namespace Revududu
{
namespace
{
// Textures of double images hold floats (no texture holds doubles): elements travel through
// a float copy.
bool travelsAsFloat(const ImageDescriptor& d)
{
    return d.pixelType == PixelType::Double;
}

std::unique_ptr<GL::Texture3D> makeTexture(const ImageDescriptor& d, const void* elements)
{
    const std::optional<GL::TextureFormat> format = GL::textureFormatFor(int(d.pixelType), d.channels);
    // Without a texture format for this type and channel count, or without elements, the null
    // result makes the constructors fall back to the memory image.
    if (!format || d.numberOfElements() == 0)
        return nullptr;
    if (elements && travelsAsFloat(d))
    {
        const auto* doubles = static_cast<const double*>(elements);
        const std::vector<float> floats(doubles, doubles + d.numberOfElements());
        return GL::Texture3D::create(*format, d.dimensions(), floats.data());
    }
    return GL::Texture3D::create(*format, d.dimensions(), elements);
}

bool sameLayout(const ImageDescriptor& a, const ImageDescriptor& b)
{
    // Equal element widths suffice, since elements are copied as bytes. Doubles are told apart as
    // well: an eight-byte element of another type must not be read as a double.
    return a.dimensions() == b.dimensions() && a.channels == b.channels &&
           bytesPerElement(a.pixelType) == bytesPerElement(b.pixelType) &&
           travelsAsFloat(a) == travelsAsFloat(b);
}
}    // namespace

GlImage::GlImage(const ImageDescriptor& descriptor, const void* elements)
    : m_descriptor(descriptor)
    , m_texture(makeTexture(descriptor, elements))
{
    if (m_texture)
        return;
    m_standIn = MemImage::create(descriptor);
    if (m_standIn && elements && m_standIn->data())
        std::memcpy(m_standIn->data(), elements, descriptor.numberOfElements() * bytesPerElement(descriptor.pixelType));
}

GlImage::GlImage(std::shared_ptr<MemImage> contents)
    : m_descriptor(contents->descriptor())
    , m_texture(makeTexture(m_descriptor, contents->data()))
{
    if (!m_texture)
        m_standIn = std::move(contents);
}

GlImage::~GlImage() = default;

bool GlImage::upload(const MemImage& image)
{
    if (!sameLayout(image.descriptor(), m_descriptor))
        return false;
    if (!m_texture)
    {
        if (m_standIn && m_standIn.get() != &image && m_standIn->data())
            std::memcpy(m_standIn->data(), image.data(),
                        m_descriptor.numberOfElements() * bytesPerElement(m_descriptor.pixelType));
        return m_standIn != nullptr;
    }
    if (travelsAsFloat(m_descriptor))
    {
        const auto* doubles = static_cast<const double*>(image.data());
        const std::vector<float> floats(doubles, doubles + m_descriptor.numberOfElements());
        return m_texture->upload(floats.data());
    }
    return m_texture->upload(image.data());
}

bool GlImage::download(MemImage& image) const
{
    if (!sameLayout(image.descriptor(), m_descriptor) || !image.data())
        return false;
    if (!m_texture)
    {
        if (m_standIn && m_standIn.get() != &image)
            std::memcpy(image.data(), m_standIn->data(),
                        m_descriptor.numberOfElements() * bytesPerElement(m_descriptor.pixelType));
        return m_standIn != nullptr;
    }
    if (travelsAsFloat(m_descriptor))
    {
        std::vector<float> floats(m_descriptor.numberOfElements());
        if (!m_texture->download(floats.data()))
            return false;
        // Widening does not bring back what float lost: 16777217.0 goes up as 16777216 and comes
        // back so.
        std::copy(floats.begin(), floats.end(), static_cast<double*>(image.data()));
        return true;
    }
    return m_texture->download(image.data());
}

std::unique_ptr<MemImage> GlImage::download() const
{
    std::unique_ptr<MemImage> image = MemImage::create(m_descriptor);
    // An image without data has nothing to fetch and is returned as it is; a failed download gives
    // null.
    if (!image || (image->data() && !download(*image)))
        return nullptr;
    return image;
}
}    // namespace Revududu
