#pragma once

#include "platform/image/TypedImage.h"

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
    auto visitAs = [&]<class T>() {
        using Typed = std::conditional_t<std::is_const_v<Image>, const TypedImage<T>, TypedImage<T>>;
        auto* typed = dynamic_cast<Typed*>(&image);
        if (typed)
            std::forward<Visitor>(visitor)(*typed);
        return typed != nullptr;
    };
    return visitAs.template operator()<unsigned char>() || visitAs.template operator()<char>() ||
           visitAs.template operator()<unsigned short>() || visitAs.template operator()<short>() ||
           visitAs.template operator()<unsigned int>() || visitAs.template operator()<int>() ||
           visitAs.template operator()<float>() || visitAs.template operator()<double>();
}
}    // namespace Revududu
