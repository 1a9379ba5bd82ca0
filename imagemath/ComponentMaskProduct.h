#pragma once

#include "imagemath/Array.h"
#include "imagemath/BinaryOpTpl.h"
#include "imagemath/ImgOps.h"

// Keeping one connected component of an image: the image times an unsigned 8-bit mask that
// holds 1 on the component and 0 elsewhere, element by element, written over the image.
namespace Revududu::ImageMath
{
/// I · M: the image's value (through its shift and scale) times the mask's (through its own),
/// for every voxel and channel, the mask read at the image's element index.
using ComponentMaskProductExpression =
    internal::BinaryOpTpl<ImgOps::mult, Array<SharedImage>, Array<SharedImage, unsigned char>>;

/// The product expression of `image` and `mask`, both nearest-voxel and clamped to the edge
/// on the GPU. Its pixel type is the image's; its device strategy the least of the two
/// images' (CpuOnly for 32-bit integer and double images and for more than four channels).
/// Both images must outlive the expression.
ComponentMaskProductExpression componentMaskProductExpression(SharedImage& image, SharedImage& mask);

/// True when `mask` can be multiplied into `image`: an unsigned 8-bit image with a memory copy
/// of that type and the image's width, height, slice count and channel count.
bool fitsAsComponentMask(const SharedImage& image, const SharedImage& mask);

/// Multiplies `image` by `mask` in place: an element s under a mask byte m becomes
/// ((s / scale − shift) · (m / scale_M − shift_M) + shift) · scale, stored in the image's pixel
/// type (integers rounded half away from zero), so a mask of 0 stores the image's intensity 0
/// and a mask of 1 keeps the element.
///
/// Offered to the GPU first, which takes it where the image or the mask already has a GPU copy;
/// else (images held only in memory) evaluated on the CPU in the element type of the image's
/// memory copy (images of fewer than 9 slices on the calling thread, larger ones
/// slice-parallel). False, and the image untouched, when the mask does not fit
/// (fitsAsComponentMask). An image without a memory copy is left unchanged, and so is one of a
/// pixel type without a CPU form.
bool multiplyByComponentMask(SharedImage& image, SharedImage& mask);
}    // namespace Revududu::ImageMath
