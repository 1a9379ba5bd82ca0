#pragma once

#include "platform/image/PixelType.h"

namespace Revududu
{
/// Calls `f.template operator()<T>()` with the element type T of a memory image of the pixel
/// type (HalfFloat images hold floats) and returns its result; a code that is no pixel type
/// gives a value-initialised result (false, null, zero, empty). Dispatch once per image and
/// loop inside `f`: the switch is cheap, but not per voxel.
template <class F>
auto visitPixelType(PixelType type, F&& f) -> decltype(f.template operator()<char>())
{
    switch (type)
    {
        case PixelType::Byte: return f.template operator()<char>();
        case PixelType::UnsignedByte: return f.template operator()<unsigned char>();
        case PixelType::Short: return f.template operator()<short>();
        case PixelType::UnsignedShort: return f.template operator()<unsigned short>();
        case PixelType::Int: return f.template operator()<int>();
        case PixelType::UnsignedInt: return f.template operator()<unsigned int>();
        case PixelType::Float:
        case PixelType::HalfFloat: return f.template operator()<float>();
        case PixelType::Double: return f.template operator()<double>();
    }
    return decltype(f.template operator()<char>()){};
}
}    // namespace Revududu
