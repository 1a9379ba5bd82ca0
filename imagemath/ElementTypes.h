#pragma once

#include "platform/image/PixelType.h"

namespace Revududu::ImageMath::internal
{
/// Calls `f.template operator()<T>()` with the CPU element type T of a pixel type (HalfFloat
/// evaluates as float) and returns its result; returns false for a code without one.
template <class F>
bool visitElementType(PixelType type, F&& f)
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
    return false;
}

/// True when the two pixel types have the same CPU element type (HalfFloat and Float do).
inline bool sameElementTypes(PixelType a, PixelType b)
{
    const auto cpuType = [](PixelType t) { return t == PixelType::HalfFloat ? PixelType::Float : t; };
    return cpuType(a) == cpuType(b);
}
}    // namespace Revududu::ImageMath::internal
