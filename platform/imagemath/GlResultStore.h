#pragma once

namespace Revududu
{
class MemImage;
}

namespace Revududu::ImageMath::internal
{
/// True when storeGlValues() can write into `image`: a memory image of one of the element
/// types of its pixel type (TypedImage<T>).
bool canStoreGlValues(const MemImage& image);

/// Writes values that a GPU evaluation read back into every element of `image`, as the CPU
/// path stores (storeAs): each value v, one per element in the image's layout, is mapped to
/// (v + shift) · scale by the image's descriptor unless `raw`, then rounded, saturated or
/// wrapped for the element type. False, with nothing written, when canStoreGlValues() is not.
bool storeGlValues(const float* values, MemImage& image, bool raw);
}    // namespace Revududu::ImageMath::internal
