#pragma once

#include "platform/image/ImageDescriptor.h"

#include <memory>

namespace Revududu
{
/// An image held in main memory: a descriptor and one buffer of elements in the descriptor's
/// layout. The buffer belongs to the image. Concrete images are TypedImage<T>; code that knows
/// the element type reaches the elements through a dynamic_cast to that TypedImage.
class MemImage
{
public:
    virtual ~MemImage() = default;
    MemImage(const MemImage&) = delete;
    MemImage& operator=(const MemImage&) = delete;

    /// A zero-filled image of the descriptor's layout, of the element type its pixel type
    /// names (HalfFloat images hold floats); null for a pixel type without a memory form.
    static std::unique_ptr<MemImage> create(const ImageDescriptor& descriptor);

    const ImageDescriptor& descriptor() const { return m_descriptor; }
    PixelType pixelType() const { return m_descriptor.pixelType; }
    /// Whether the spacing is in mm: the one part of the descriptor that the elements do not
    /// depend on, which a reader learns from elsewhere than the file it read them from.
    void setMetric(bool metric) { m_descriptor.isMetric = metric; }

    /// The first element; null for an image without elements.
    virtual void* data() = 0;
    virtual const void* data() const = 0;
    /// An independent copy of descriptor and elements.
    virtual std::unique_ptr<MemImage> clone() const = 0;

protected:
    explicit MemImage(const ImageDescriptor& descriptor)
        : m_descriptor(descriptor)
    {
    }

    ImageDescriptor m_descriptor;
};
}    // namespace Revududu
