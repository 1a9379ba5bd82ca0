#pragma once

#include "imagemath/Array.h"
#include "imagemath/BinaryOpTpl.h"
#include "imagemath/CastWrapperTpl.h"
#include "imagemath/ImgOps.h"
#include "imagemath/Scalar.h"

// The mask of a structure from its signed distance image (mm, negative inside): the voxels
// within a distance of it, as 1, the others as 0, written over the distances themselves.
namespace Revududu::ImageMath
{
/// float(D ≤ c): 1 where the distance D, read through its shift and scale, is at most c; 0
/// elsewhere and where D or c is NaN.
using DistanceThresholdMaskExpression =
    internal::CastWrapperTpl<internal::BinaryOpTpl<ImgOps::lessEqual, Array<SharedImage>, Scalar<double>>, float>;

/// The mask expression over `distance` (nearest-voxel, clamped to the edge on the GPU) with
/// the threshold c in mm. Its device strategy is the image's (CpuOnly for 32-bit integer,
/// double and more-than-four-channel images).
DistanceThresholdMaskExpression distanceThresholdMaskExpression(SharedImage& distance, double threshold);

/// Replaces every element of `distance` by 1 where it is at most `threshold` (a distance equal
/// to it included) and by 0 elsewhere and where it is NaN, in place, keeping the image's pixel
/// type, grid, channels, shift and scale: the stored values are (v + shift) · scale of v = 0 or
/// 1, integers rounded half away from zero (8- and 16-bit keeping the low bits), so a float
/// image with shift 0 and scale 1 holds exactly 0.0 and 1.0.
///
/// Offered to the GPU first, else evaluated on the CPU in the element type of the memory copy
/// (images of fewer than 9 slices on the calling thread, larger ones slice-parallel). An
/// image without a memory copy, or of a pixel type without a CPU form, is left unchanged.
void thresholdDistanceMask(SharedImage& distance, double threshold);
}    // namespace Revududu::ImageMath
