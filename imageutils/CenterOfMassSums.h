#pragma once

#include "imagemath/AffineFieldMoments.h"

#include <Eigen/Core>

#include <optional>

// The sums behind an image's centre of mass: over every voxel, its homogeneous world position
// (x, y, z, 1) at the voxel centre times a weight w read from channel 0 of the image, in
// unscaled units (stored / scale − shift). Entries 0 to 2 over entry 3 are the centre, entry 3
// is the mass term.
namespace Revududu::ImageMath
{
/// (x, y, z, 1): the world position of each voxel centre, homogeneous.
using MassPosition = HomogeneousFieldCoordinates;
/// w = 1 where channel 0 is greater than the threshold (never for NaN), else 0; four times.
using ThresholdedMassWeight =
    internal::BroadcastChannelsTpl<internal::BinaryOpTpl<ImgOps::greater, Array<const SharedImage>, Scalar<double>>>;
/// (x w, y w, z w, w) with w counting the voxels above a threshold.
using ThresholdedMassTerms = internal::BinaryOpTpl<ImgOps::mult, MassPosition, ThresholdedMassWeight>;
/// (x w, y w, z w, w) with w the intensity: the tree of a displacement field's weighted
/// coordinate sums, whose typed loops the library compiles once.
using IntensityMassTerms = WeightedCoordinateSumsExpression;

/// The terms of `image` counted above `threshold`. The image must outlive the expression.
ThresholdedMassTerms thresholdedMassTerms(const SharedImage& image, double threshold);
/// The terms of `image` weighted by its intensity. The image must outlive the expression.
IntensityMassTerms intensityMassTerms(const SharedImage& image);

/// The four sums of the terms over every voxel of `image`, thresholded when a threshold is
/// given, else weighted by intensity, by sum(): on the host's GPU when it takes the tree,
/// else on the CPU in the element type of the image's memory copy. Empty for a pixel type
/// without CPU form or an image without a memory copy of its own type; zeros for an image
/// without voxels.
Eigen::VectorXd centerOfMassSums(const SharedImage& image, std::optional<double> threshold);
}    // namespace Revududu::ImageMath
