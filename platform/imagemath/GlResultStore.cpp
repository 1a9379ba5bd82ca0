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

// Row by row: a row of the region is a run of elements of the image.
template <class T>
void store(const float* values, TypedImage<T>& image, bool raw, const VoxelRegion& region)
{
    const ImageDescriptor& d = image.descriptor();
    const double shift = d.shift;
    const double scale = d.scale;
    // Shift 0 and scale 1 store every value as it is: mapping it would turn −0 into +0.
    raw = raw || (shift == 0.0 && scale == 1.0);
    const auto channels = std::ptrdiff_t(d.channels);
    const std::ptrdiff_t rowElements = std::ptrdiff_t(region.size.x()) * channels;
    const std::ptrdiff_t rows = std::ptrdiff_t(region.size.y()) * region.size.z();
    T* out = image.pointer();
#pragma omp parallel for schedule(static) if (rows * rowElements > 65536)
    for (std::ptrdiff_t row = 0; row < rows; ++row)
    {
        const std::ptrdiff_t y = region.first.y() + row % region.size.y();
        const std::ptrdiff_t z = region.first.z() + row / region.size.y();
        T* line = out + ((z * d.height + y) * d.width + region.first.x()) * channels;
        const float* from = values + row * rowElements;
        for (std::ptrdiff_t i = 0; i < rowElements; ++i)
        {
            const double v = from[i];
            line[i] = storeAs<T>(raw ? v : (v + shift) * scale);
        }
    }
}
}    // namespace

bool canStoreGlValues(const MemImage& image)
{
    return visitTyped(const_cast<MemImage&>(image), [](auto* typed) { return typed != nullptr; });
}

bool storeGlValues(const float* values, MemImage& image, bool raw, const VoxelRegion& region)
{
    return visitTyped(image, [&](auto* typed) {
        if (!typed)
            return false;
        store(values, *typed, raw, region);
        return true;
    });
}
}    // namespace Revududu::ImageMath::internal
