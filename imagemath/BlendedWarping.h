#pragma once

#include "imagemath/Array.h"
#include "imagemath/BroadcastChannelsTpl.h"
#include "imagemath/DeviceStrategyWrapperTpl.h"
#include "imagemath/ExprBase.h"
#include "imagemath/Operators.h"
#include "imagemath/PolyWrapper.h"
#include "imagemath/ResampleTpl.h"

#include <memory>

// The per-voxel arithmetic with which a registration blends the image deformations of single
// structures into one displacement field, with inverse-distance (Shepard) weights:
//   1. each structure's distance image d becomes its weight w = 1 / max(d − margin, 0.5)^power;
//   2. the weight sum W on the field's grid: W := 0, W += w_i resampled, for every structure;
//   3. W += c, the background weight (so W ≥ c > 0 everywhere);
//   4. each structure's share w_i / W, repeated on the field's three channels, weights that
//      structure's displacement when it is added to the field F;
//   5. F += G · c / W: the background displacement G (the field before blending) takes the
//      rest, so F = Σ (w_i / W) D_i + (c / W) G.
// A weight is read on W's grid through the nearest voxel on the CPU (the GPU interpolates it
// linearly) and is 0 outside its own grid on both, so that a structure weighs nothing far from
// it. Every step is one assignment: offered to the GPU evaluator first, else evaluated on the
// CPU in the target's element type, which every image the step reads must share (others are
// refused with a warning, and the target is left unchanged). A target without a memory copy is
// left unchanged.
namespace Revududu::ImageMath
{
/// A structure's weight image w_i as the blend reads it: linear filtering and 0 outside its grid.
using WeightLeaf = Array<const SharedImage>;
/// w_i on W's grid.
using ResampledWeight = internal::ResampleTpl<WeightLeaf, false>;

/// 1 / pow(max(d − margin, 0.5), power), d the distance image's leaf.
using InverseDistanceWeight = internal::BinaryOpTpl<
    ImgOps::divide, Scalar<double>,
    internal::BinaryOpTpl<
        ImgOps::pow,
        internal::BinaryOpTpl<ImgOps::max, internal::BinaryOpTpl<ImgOps::minus, Array<SharedImage>, Scalar<double>>,
                              Scalar<double>>,
        Scalar<double>>>;
/// W + dsw(resample(w_i)), the wrapper capping the device strategy at PreferGpu.
using WeightSumIncrement =
    internal::BinaryOpTpl<ImgOps::add, Array<SharedImage>, internal::DeviceStrategyWrapperTpl<ResampledWeight>>;
/// bcast(resample(w_i) / W, n).
using NormalisedWeight =
    internal::BroadcastChannelsTpl<internal::BinaryOpTpl<ImgOps::divide, ResampledWeight, Array<const SharedImage>>>;
/// G · dsw(bcast(c / W, 3)), the background displacement's share, added to F.
using BackgroundShare = internal::BinaryOpTpl<
    ImgOps::mult, Array<const SharedImage>,
    internal::DeviceStrategyWrapperTpl<
        internal::BroadcastChannelsTpl<internal::BinaryOpTpl<ImgOps::divide, Scalar<double>, Array<const SharedImage>>>>>;

/// The weight expression over `distance` (read with the leaf defaults: nearest, clamp to edge).
InverseDistanceWeight inverseDistanceWeightExpression(SharedImage& distance, double margin, double power);
/// Turns the distance image (mm) into its weight in place: d := 1 / pow(max(d − margin, 0.5),
/// power). Within margin + 0.5 of the structure (negative distances included) the weight is
/// 2^power; +∞ gives 0.
void turnDistanceIntoWeight(SharedImage& distance, double margin = 2.0, double power = 3.0);

/// W := 0.
void clearWeightSum(SharedImage& weightSum);
/// The accumulation expression W + w resampled on W's grid.
WeightSumIncrement weightSumIncrement(SharedImage& weightSum, const SharedImage& weight);
/// W += w resampled on W's grid (0 outside w's grid).
void addWeight(SharedImage& weightSum, const SharedImage& weight);
/// W += c, the background weight.
void addBackgroundWeight(SharedImage& weightSum, double backgroundWeight);

/// The normalised weight bcast(resample(w) / W, channels) over the images (which it refers to,
/// not owns). A negative channel count throws std::length_error.
NormalisedWeight normalisedWeightExpression(const SharedImage& weight, const SharedImage& weightSum,
                                            int channels = 3);
/// The normalised weight with three channels, shared behind the polymorphic interface, for the
/// dense-deformation application.
std::shared_ptr<ExprBase> normalisedWeight(const SharedImage& weight, const SharedImage& weightSum);

/// The background share G · bcast(c / W, 3) that is added to the field.
BackgroundShare backgroundShareExpression(const SharedImage& background, const SharedImage& weightSum,
                                          double backgroundWeight);
/// F += G · c / W, each voxel's c / W computed once for all its channels.
void addBackgroundDisplacement(SharedImage& field, const SharedImage& background, const SharedImage& weightSum,
                               double backgroundWeight);

// Evaluated through the polymorphic interface; its typed loops are compiled once, in the library.
extern template class internal::PolyWrapper<NormalisedWeight>;
}    // namespace Revududu::ImageMath
