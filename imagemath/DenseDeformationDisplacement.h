#pragma once

#include "imagemath/Array.h"
#include "imagemath/ChannelReductionTpl.h"
#include "imagemath/ChannelSwizzleViewTpl.h"
#include "imagemath/ChannelWiseScalar.h"
#include "imagemath/CombineChannelsTpl.h"
#include "imagemath/Coordinates.h"
#include "imagemath/DeviceStrategyWrapperTpl.h"
#include "imagemath/ExprBase.h"
#include "imagemath/Operators.h"
#include "imagemath/PolyWrapper.h"
#include "imagemath/ResampleTpl.h"
#include "transforms/ScaledIso3.h"

// The displacement that a dense deformation gives every voxel of an image grid, as an image
// expression, and its accumulation into a displacement image.
namespace Revududu::ImageMath
{
/// (x, y, z, 1): the world position of each voxel of the target grid, homogeneous.
using HomogeneousCoordinates = internal::CombineChannelsTpl<const Coordinates<const SharedImage>, const Scalar<double>>;
/// The displacement field sampled on the target grid (nearest field voxel on the CPU).
using ResampledField = internal::ResampleTpl<Array<const SharedImage>, false>;
/// One channel of the mapped position: a row of an affine map times the homogeneous position
/// plus a row of a linear map times the sampled displacement.
using MappedPositionChannel = internal::BinaryOpTpl<
    ImgOps::add,
    internal::ChannelReductionTpl<ImgOps::add,
                                  internal::BinaryOpTpl<ImgOps::mult, HomogeneousCoordinates, ChannelWiseScalar<double, 4>>>,
    internal::ChannelReductionTpl<ImgOps::add,
                                  internal::BinaryOpTpl<ImgOps::mult, ResampledField, ChannelWiseScalar<double, 3>>>>;
/// The displacement: mapped position minus the voxel's own position, capped at PreferGpu.
using DenseDeformationDisplacement = internal::DeviceStrategyWrapperTpl<internal::BinaryOpTpl<
    ImgOps::minus,
    internal::CombineChannelsTpl<const MappedPositionChannel, const MappedPositionChannel, const MappedPositionChannel>,
    internal::ChannelSwizzleViewTpl<HomogeneousCoordinates>>>;

/// The displacement D, three channels in world mm on the grid of `accumulator`, that a dense
/// deformation with its own similarity S and image displacement field F (`field`, three
/// channels, in the deformation's frame) gives when it is applied between the similarities A
/// and B: with p a voxel's world position, G = A·S and q = G⁻¹(p) the point in the field's
/// frame, D(p) = B(q + f) − p, f being the field's displacement at q (the nearest field voxel,
/// the nearest edge voxel outside the field's grid).
///
/// Built only from the images' layouts and placements; both images must outlive the
/// expression. On the CPU the field must have the element type of the image D is evaluated
/// into. G must be invertible (a similarity with non-zero scale is).
DenseDeformationDisplacement denseDeformationDisplacement(const SharedImage& accumulator, const ScaledIso3& A,
                                                          const ScaledIso3& B, const ScaledIso3& S,
                                                          const SharedImage& field);

/// Adds the displacement D of denseDeformationDisplacement(), times `weight` when one is
/// given, to every voxel of `accumulator` (accumulator := D·w + accumulator). Voxels where the
/// weight is 0 keep their value. The weight is copied; it is a one-channel expression (or one
/// of three channels) on the accumulator's grid.
void accumulateDenseDeformation(SharedImage& accumulator, const ScaledIso3& A, const ScaledIso3& B,
                                const ScaledIso3& S, const SharedImage& field, const ExprBase* weight = nullptr);

// D's evaluation (its typed loop for each element type) is compiled once, in the library:
// evaluate D through its wrapper.
extern template class internal::PolyWrapper<DenseDeformationDisplacement>;
}    // namespace Revududu::ImageMath
