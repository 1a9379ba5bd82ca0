#pragma once

#include "imagemath/Array.h"
#include "imagemath/Operators.h"
#include "imagemath/SelectTpl.h"
#include "imagemath/UnaryOpTpl.h"

// The crop weight of the image-based refinement: a structure's signed distance image (mm,
// negative inside) turned in place into the weight with which its voxels count.
namespace Revududu::ImageMath
{
/// exp(k · select((d − m) > 0, d, 0)) over a distance leaf d, with the margin m and
/// k = −1 / decay as constants.
using CropWeightExpression = internal::UnaryOpTpl<
    ImgOps::exp,
    internal::BinaryOpTpl<
        ImgOps::mult, Scalar<double>,
        internal::SelectTpl<internal::BinaryOpTpl<ImgOps::greater,
                                                  internal::BinaryOpTpl<ImgOps::minus, Array<SharedImage>, Scalar<double>>,
                                                  Scalar<double>>,
                            Array<SharedImage>, Scalar<double>>>>;

/// The crop weight expression over `distance`, read through the image's shift and scale,
/// nearest-voxel and clamped to the edge on the GPU. Its device strategy is the image's
/// (FollowData, or CpuOnly for 32-bit integer, double and more-than-four-channel images).
CropWeightExpression cropWeightExpression(SharedImage& distance, double weightMargin, double weightDecay);

/// Replaces every distance d of `distance` by its weight:
/// - 1 where d ≤ weightMargin (inside the structure and in the margin band) and where d is NaN;
/// - exp(−d / weightDecay) where d > weightMargin: the distance itself decays, not the distance
///   beyond the margin, so the weight jumps at the margin from 1 to exp(−weightMargin /
///   weightDecay).
///
/// Offered to the GPU first, else evaluated on the CPU in the element type of the memory copy
/// and stored through the image's shift and scale (integers rounded, halves away from zero; 8-
/// and 16-bit stores keep the low bits). Every channel takes its condition from channel 0 of
/// its voxel as it was before the voxel is written. An image without a memory copy, or of a
/// pixel type without a CPU form, is left unchanged.
void assignCropWeight(SharedImage& distance, double weightMargin, double weightDecay);
}    // namespace Revududu::ImageMath
