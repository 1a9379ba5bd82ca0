#pragma once

#include "imagemath/Array.h"
#include "imagemath/BroadcastChannelsTpl.h"
#include "imagemath/ChannelSwizzleViewTpl.h"
#include "imagemath/CombineChannelsTpl.h"
#include "imagemath/Coordinates.h"
#include "imagemath/Operators.h"
#include "imagemath/ReductionWrapperTpl.h"

#include <Eigen/Core>

#include <optional>

// The weighted moments from which a displacement field's affine approximation follows by
// weighted least squares: with p = (x, y, z, 1) the world position of a voxel centre of the
// field's grid, u the displacement and w the field-grid weight there, the sums Σ w·p·pᵀ (in
// three parts) and Σ w·u_j·p for each component j.
//
// Every sum is one expression reduced over all voxels of the field's grid, per channel, in
// double precision: on the GPU when the host takes it, else on the CPU in the element type of
// the tree's first image (see ReductionWrapperTpl). Each product takes its factors in this
// order: coordinate × coordinate (or displacement × coordinate) first, then × w.
namespace Revududu::ImageMath
{
/// The world positions of the field's voxel centres, in mm: one leaf serves every sum.
using FieldCoordinates = Coordinates<const SharedImage>;
/// An image the sums read (the weight, the displacement field): through its shift and scale,
/// nearest voxel, clamped to its edge.
using MomentImageLeaf = Array<const SharedImage>;
/// (x, y, z, c) with a constant c, 1 in the sums.
using HomogeneousFieldCoordinates = internal::CombineChannelsTpl<const FieldCoordinates, const Scalar<double>>;
/// The weight's channel 0 repeated over the channels of a sum.
using WeightBroadcast = internal::BroadcastChannelsTpl<MomentImageLeaf>;

/// (x, y, z, 1) × bcast(w, 4).
using WeightedCoordinateSumsExpression = internal::BinaryOpTpl<ImgOps::mult, HomogeneousFieldCoordinates, WeightBroadcast>;
/// (P × P) × bcast(w, 3), P = (x, y, z).
using WeightedSquaredCoordinateSumsExpression =
    internal::BinaryOpTpl<ImgOps::mult, internal::BinaryOpTpl<ImgOps::mult, FieldCoordinates, FieldCoordinates>,
                          WeightBroadcast>;
/// (P × P.yzx) × bcast(w, 3).
using WeightedCrossProductSumsExpression = internal::BinaryOpTpl<
    ImgOps::mult,
    internal::BinaryOpTpl<ImgOps::mult, FieldCoordinates, internal::ChannelSwizzleViewTpl<FieldCoordinates>>,
    WeightBroadcast>;
/// (bcast(u_j, 4) × (x, y, z, 1)) × bcast(w, 4).
using WeightedDisplacementCoordinateSumsExpression = internal::BinaryOpTpl<
    ImgOps::mult,
    internal::BinaryOpTpl<ImgOps::mult, internal::BroadcastChannelsTpl<internal::ChannelSwizzleViewTpl<MomentImageLeaf>>,
                          HomogeneousFieldCoordinates>,
    WeightBroadcast>;

/// The field's world coordinates (makeCoordinates of kind World).
FieldCoordinates fieldCoordinates(const SharedImage& field);
/// The leaf over `image` that the sums read.
MomentImageLeaf momentImageLeaf(const SharedImage& image);

WeightedCoordinateSumsExpression weightedCoordinateSumsExpression(const FieldCoordinates& coordinates,
                                                                  const MomentImageLeaf& weight);
WeightedSquaredCoordinateSumsExpression weightedSquaredCoordinateSumsExpression(const FieldCoordinates& coordinates,
                                                                                const MomentImageLeaf& weight);
WeightedCrossProductSumsExpression weightedCrossProductSumsExpression(const FieldCoordinates& coordinates,
                                                                      const MomentImageLeaf& weight);
/// The tree of displacement component j (channel j of the displacement image).
WeightedDisplacementCoordinateSumsExpression weightedDisplacementCoordinateSumsExpression(
    const FieldCoordinates& coordinates, const MomentImageLeaf& displacement, const MomentImageLeaf& weight,
    unsigned long j);

/// Σ w·(x, y, z, 1): the weighted first moments and the total weight.
Eigen::VectorXd weightedCoordinateSums(const FieldCoordinates& coordinates, const MomentImageLeaf& weight);
/// Σ w·(x·x, y·y, z·z).
Eigen::VectorXd weightedSquaredCoordinateSums(const FieldCoordinates& coordinates, const MomentImageLeaf& weight);
/// Σ w·(x·y, y·z, z·x).
Eigen::VectorXd weightedCrossProductSums(const FieldCoordinates& coordinates, const MomentImageLeaf& weight);
/// Σ w·u_j·(x, y, z, 1).
Eigen::VectorXd weightedDisplacementCoordinateSums(const FieldCoordinates& coordinates,
                                                   const MomentImageLeaf& displacement, const MomentImageLeaf& weight,
                                                   unsigned long j);
// Each sum above is empty when the CPU path cannot read its tree: a weight (or displacement)
// of a pixel type without CPU form, images of two pixel types, or images off the field's grid
// (the last two with the engine's warning). Otherwise it has one entry per channel.

/// The moments of a weighted least-squares affine fit of a displacement field: the moment
/// matrix Σ w·p·pᵀ of p = (x, y, z, 1) is, row by row, (Sxx, Sxy, Szx, Sx), (Sxy, Syy, Syz, Sy),
/// (Szx, Syz, Szz, Sz), (Sx, Sy, Sz, S1), and row j of the fit solves it against Σ w·u_j·p.
struct AffineFieldMoments
{
    /// (Sx, Sy, Sz, S1) = Σ w·(x, y, z, 1).
    Eigen::Vector4d coordinateSums;
    /// (Sxx, Syy, Szz) = Σ w·(x·x, y·y, z·z).
    Eigen::Vector3d squaredCoordinateSums;
    /// (Sxy, Syz, Szx) = Σ w·(x·y, y·z, z·x).
    Eigen::Vector3d crossProductSums;
    /// Row j: Σ w·u_j·(x, y, z, 1).
    Eigen::Matrix<double, 3, 4, Eigen::RowMajor> displacementCoordinateSums;
};

/// The six sums over the grid of `field` (three displacement channels) with the weight
/// `weight` (channel 0, on the field's grid), from one coordinate leaf and one weight leaf;
/// none when any sum comes back incomplete (see the sums above, and a field of fewer than three
/// channels), so that a caller never reads past a sum.
std::optional<AffineFieldMoments> affineFieldMoments(const SharedImage& field, const SharedImage& weight);

// Summed through the library: the typed loops of each tree are compiled once, there.
extern template Eigen::VectorXd internal::ReductionWrapperTpl<ImgOps::add, WeightedCoordinateSumsExpression>::
    evalImplSharedImage(std::vector<Eigen::Vector4i>*) const;
extern template Eigen::VectorXd internal::ReductionWrapperTpl<ImgOps::add, WeightedSquaredCoordinateSumsExpression>::
    evalImplSharedImage(std::vector<Eigen::Vector4i>*) const;
extern template Eigen::VectorXd internal::ReductionWrapperTpl<ImgOps::add, WeightedCrossProductSumsExpression>::
    evalImplSharedImage(std::vector<Eigen::Vector4i>*) const;
extern template Eigen::VectorXd internal::ReductionWrapperTpl<
    ImgOps::add, WeightedDisplacementCoordinateSumsExpression>::evalImplSharedImage(std::vector<Eigen::Vector4i>*) const;
}    // namespace Revududu::ImageMath
