#pragma once

#include "platform/image/TypedImage.h"
#include "platform/image/VisitPixelType.h"

#include <type_traits>
#include <utility>

namespace Revududu
{
/// Calls `visitor` with the memory image as the TypedImage of its element type (half-float
/// images as float) and returns true; returns false, calling nothing, for an image of no
/// memory element type.
template <class Image, class Visitor>
    requires std::is_same_v<std::remove_const_t<Image>, MemImage>
bool visitTypedImage(Image& image, Visitor&& visitor)
{
    // A typed image always reports the pixel type of its element type, so the pixel type
    // names the one cast worth trying.
    return visitPixelType(image.pixelType(), [&]<class T>() {
        using Typed = std::conditional_t<std::is_const_v<Image>, const TypedImage<T>, TypedImage<T>>;
        auto* typed = dynamic_cast<Typed*>(&image);
        if (typed)
            std::forward<Visitor>(visitor)(*typed);
        return typed != nullptr;
    });
}
}    // namespace Revududu
