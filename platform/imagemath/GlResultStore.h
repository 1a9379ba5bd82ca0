#pragma once

#include "platform/image/VoxelRegion.h"

namespace Revududu
{
class MemImage;
}

namespace Revududu::ImageMath::internal
{
/// True when storeGlValues() can write into `image`: a memory image of one of the element
/// types of its pixel type (TypedImage<T>).
bool canStoreGlValues(const MemImage& image);

/// Writes values that a GPU evaluation read back into every element of the voxels of `region`
/// of `image` (a region within its grid), as the CPU path stores (storeAs): each value v, one
/// per element of the region (x fastest, channels interleaved), is mapped to (v + shift) · scale
/// by the image's descriptor unless `raw`, then rounded, saturated or wrapped for the element
/// type. False, with nothing written, when canStoreGlValues() is not.
bool storeGlValues(const float* values, MemImage& image, bool raw, const VoxelRegion& region);
}    // namespace Revududu::ImageMath::internal
