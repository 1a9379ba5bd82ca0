#pragma once

#include "platform/image/PixelType.h"

namespace Revududu::ImageMath::internal
{
/// True when the two pixel types have the same CPU element type (HalfFloat and Float do).
inline bool sameElementTypes(PixelType a, PixelType b)
{
    const auto cpuType = [](PixelType t) { return t == PixelType::HalfFloat ? PixelType::Float : t; };
    return cpuType(a) == cpuType(b);
}
}    // namespace Revududu::ImageMath::internal
