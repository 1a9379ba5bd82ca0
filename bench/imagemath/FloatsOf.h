#pragma once

#include "platform/image/SharedImage.h"
#include "platform/image/TypedImage.h"

// The elements of a float image, for the hand-written anchors that read and write them directly.
namespace Revududu::Bench
{
inline float* floatsOf(SharedImage& image)
{
    return static_cast<TypedImage<float>*>(image.mem())->pointer();
}

inline const float* floatsOf(const SharedImage& image)
{
    return static_cast<const TypedImage<float>*>(image.sharedMem().get())->pointer();
}
}    // namespace Revududu::Bench
