#pragma once

#include "imagemath/Array.h"
#include "imagemath/DeviceStrategyWrapperTpl.h"
#include "imagemath/Operators.h"
#include "imagemath/SelectTpl.h"
#include "imagemath/UnaryOpTpl.h"

// The distance channel of the image-based refinement's registration descriptor: a structure's
// distance image (mm, negative inside) turned in place into a channel that is 2 inside the
// structure and falls towards 0 with two decay lengths outside.
namespace Revududu::ImageMath
{
/// exp(s · select(d > 0, d, 0)) for one decay factor s, over a set leaf d.
using DistanceChannelTerm = internal::UnaryOpTpl<
    ImgOps::exp,
    internal::BinaryOpTpl<ImgOps::mult, Scalar<double>,
                          internal::SelectTpl<internal::BinaryOpTpl<ImgOps::greater, Array<SharedImageSet>, Scalar<double>>,
                                              Array<SharedImageSet>, Scalar<double>>>>;

/// The sum of the terms with s = −0.5 and s = −0.1, capped at PreferGpu.
using DistanceChannelExpression =
    internal::DeviceStrategyWrapperTpl<internal::BinaryOpTpl<ImgOps::add, DistanceChannelTerm, DistanceChannelTerm>>;

/// The distance channel expression over the frames of `distances`, read through each frame's
/// shift and scale, nearest-voxel and clamped to the edge on the GPU. The set must hold at
/// least one image.
DistanceChannelExpression distanceChannelExpression(SharedImageSet& distances);

/// Replaces every distance d of every selected frame of `distances` (every frame when none is
/// selected) by v(d) = exp(−0.5 · d⁺) + exp(−0.1 · d⁺), d⁺ = d where d > 0, else 0: 2 where
/// d ≤ 0 or d is NaN.
///
/// Frames the GPU may take (8- and 16-bit integer, float and half frames of at most four
/// channels) are offered to it on the calling thread; the others are evaluated on the CPU by
/// tasks on a thread pool that is joined before this returns. Values are stored through each
/// frame's shift and scale as the CPU path stores them (integers rounded, halves away from
/// zero). Every channel takes its condition from channel 0 of its voxel as it was before the
/// voxel is written. An empty set is left alone.
void assignDistanceChannel(SharedImageSet& distances);
}    // namespace Revududu::ImageMath
