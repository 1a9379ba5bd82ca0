#pragma once

#include "imagemath/Array.h"
#include "imagemath/ChannelReductionTpl.h"
#include "imagemath/ChannelWiseScalar.h"
#include "imagemath/CombineChannelsTpl.h"
#include "imagemath/DeviceStrategyWrapperTpl.h"
#include "imagemath/Operators.h"
#include "transforms/ScaledIso3.h"

#include <Eigen/Core>

// The whole-image expressions that code outside the engine evaluates on displacement fields
// (three channels x, y, z in world mm) and plain images. Each evaluates like any assignment:
// offered to the GPU evaluator first, else on the CPU in the field's element type, writing the
// image's memory copy; an image without a memory copy is left unchanged.
namespace Revududu::ImageMath
{
/// Channel sum of a field times one row of a matrix.
using FieldRowSum = internal::ChannelReductionTpl<
    ImgOps::add, internal::BinaryOpTpl<ImgOps::mult, Array<SharedImage>, ChannelWiseScalar<double, 3>>>;
/// The in-place pull-back: channel i is row i of a matrix times the field's vector.
using PullBackExpression = internal::DeviceStrategyWrapperTpl<
    internal::CombineChannelsTpl<const FieldRowSum, const FieldRowSum, const FieldRowSum>>;

/// The expression that multiplies every vector of `field` by `linear`: channel i is
/// ((f0·L(i,0)) + f1·L(i,1)) + f2·L(i,2), f read through the field's shift and scale. Capped at
/// PreferGpu, so the GPU evaluator is offered it wherever the field lies.
PullBackExpression pullBackExpression(SharedImage& field, const Eigen::Matrix3d& linear);

/// Multiplies every vector of the three-channel `field` by `linear`, in place: each voxel's
/// three new components are computed from its old vector. Integer fields round each component
/// after the product (halves away from zero).
void pullBackVectorField(SharedImage& field, const Eigen::Matrix3d& linear);

/// Pulls `field` back by the similarity `transform` T: every vector is multiplied by the
/// linear part of T⁻¹ (rotation and scale: (1/s)·Rᵀ), and the grid is moved with T⁻¹ (the new
/// matrix to world is the matrix of T⁻¹ times the old one), so that the field's value at a
/// world point q is L times the old value at T(q); no voxel is resampled. A field without
/// three channels is refused with a warning and left unchanged, pose included.
void pullBackVectorField(SharedImage& field, const ScaledIso3& transform);

/// Sets channel c of every voxel of `field` (at most three channels) to vector[c].
void fillVectorField(SharedImage& field, const Eigen::Vector3d& vector);

/// Sets every channel of every voxel of `image` to `value`.
void fillImage(SharedImage& image, double value);

/// Sets every element of `target` to the same element of `source` (read through the source's
/// shift and scale, stored through the target's). The source must have the target's element
/// type, grid and channel count; otherwise the copy is refused with a warning. Copying an
/// image onto itself reads each element before writing it.
void copyImage(SharedImage& target, const SharedImage& source);
}    // namespace Revududu::ImageMath
