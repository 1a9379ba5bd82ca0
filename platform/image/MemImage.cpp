/*
 * Turns a run-time pixel type into the matching TypedImage<T>: visitPixelType picks T, and the
 * lambda builds the image from the whole descriptor.
 */
#include "platform/image/MemImage.h"

#include "platform/image/TypedImage.h"
#include "platform/image/VisitPixelType.h"

namespace Revududu
{
std::unique_ptr<MemImage> MemImage::create(const ImageDescriptor& descriptor)
{
    return visitPixelType(descriptor.pixelType, [&]<class T>() -> std::unique_ptr<MemImage> {
        return std::make_unique<TypedImage<T>>(descriptor);
    });
}
}    // namespace Revududu
