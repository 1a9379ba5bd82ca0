#include "platform/imagemath/GlResultStore.h"

#include "platform/image/StoreAs.h"
#include "platform/image/TypedImage.h"
#include "platform/image/VisitPixelType.h"

#include <cstddef>

namespace Revududu::ImageMath::internal
{
namespace
{
// Calls f with the image as the typed image its pixel type names, null when it is not one.
template <class F>
bool visitTyped(MemImage& image, F&& f)
{
    return visitPixelType(image.pixelType(), [&]<class T>() { return f(dynamic_cast<TypedImage<T>*>(&image)); });
}

template <class T>
void store(const float* values, TypedImage<T>& image, bool raw)
{
    const double shift = image.descriptor().shift;
    const double scale = image.descriptor().scale;
    // Shift 0 and scale 1 store every value as it is: mapping it would turn −0 into +0.
    raw = raw || (shift == 0.0 && scale == 1.0);
    T* out = image.pointer();
    const std::ptrdiff_t n = std::ptrdiff_t(image.size());
#pragma omp parallel for schedule(static) if (n > 65536)
    for (std::ptrdiff_t i = 0; i < n; ++i)
    {
        const double v = values[i];
        out[i] = storeAs<T>(raw ? v : (v + shift) * scale);
    }
}
}    // namespace

bool canStoreGlValues(const MemImage& image)
{
    return visitTyped(const_cast<MemImage&>(image), [](auto* typed) { return typed != nullptr; });
}

bool storeGlValues(const float* values, MemImage& image, bool raw)
{
    return visitTyped(image, [&](auto* typed) {
        if (!typed)
            return false;
        store(values, *typed, raw);
        return true;
    });
}
}    // namespace Revududu::ImageMath::internal
