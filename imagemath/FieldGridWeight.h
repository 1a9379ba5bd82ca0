#pragma once

#include "imagemath/Array.h"
#include "imagemath/DeviceStrategyWrapperTpl.h"
#include "imagemath/ResampleTpl.h"

#include <memory>

// The moving structure's crop weight carried onto the grid of a displacement field, where the
// weighted moments of the field's affine approximation are summed.
namespace Revududu::ImageMath
{
/// The crop weight as the resampling reads it: through its shift and scale, linearly filtered
/// and clamped to its edge on the GPU.
using CropWeightLeaf = Array<const SharedImage>;
/// dsw(resample(crop weight onto a target grid)), the wrapper capping the device strategy at
/// PreferGpu.
using FieldGridWeightExpression = internal::DeviceStrategyWrapperTpl<internal::ResampleTpl<CropWeightLeaf, false>>;

/// The crop weight resampled onto `target`'s grid (its descriptor and matrix to world), with no
/// deformation. On the CPU every target voxel takes the nearest crop voxel (halves away from
/// zero), clamped to the crop's extents, so that points outside the crop take its edge voxel;
/// the GPU interpolates linearly and clamps to the edge too.
///
/// The CPU path reads the crop weight in the target's element type: a crop weight of another
/// one gets the strategy CpuOnly, so that the GPU does not write what the CPU refuses (the
/// target is then left unchanged, with the engine's warning, whatever OpenGL is available).
FieldGridWeightExpression fieldGridWeightExpression(const SharedImage& cropWeight, const SharedImage& target);

/// A new one-channel float image made from a GlImage, with `field`'s extents, spacing and
/// matrix to world, holding the crop weight resampled onto it (see fieldGridWeightExpression):
/// the weight w of the field's moment sums. Evaluated on the GPU when the host takes it, else
/// on the CPU; its memory copy is current either way. A crop weight whose element type is not
/// float, or that has no voxels, leaves the weight at 0 everywhere.
std::unique_ptr<SharedImage> fieldGridWeight(const SharedImage& cropWeight, const SharedImage& field);
}    // namespace Revududu::ImageMath
