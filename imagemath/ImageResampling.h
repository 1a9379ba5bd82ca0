#pragma once

#include "imagemath/Array.h"
#include "imagemath/ResampleTpl.h"

// An image read on another image's grid, voxel by voxel: what the mask attachment does when a
// frame's grid differs from the mask's.
namespace Revududu::ImageMath
{
/// resample(source) onto a target grid, the source read through a leaf of given settings.
using ImageResamplingExpression = internal::ResampleTpl<Array<const SharedImage>, false>;

/// The resampling of `source` onto `target`'s grid, through the two-image form: `source`'s
/// world grid, `target`'s world grid, and `source`'s deformation bound but not applied. The
/// source leaf takes `sourceSettings` (raw flag, filter, wrap, border colour); only the GPU
/// honours the filter, wrap and border colour. `outside` says what the CPU reads beyond the
/// source grid.
ImageResamplingExpression
imageResamplingExpression(SharedImage& source, const SharedImage& target, const internal::ArraySettings& sourceSettings,
                          internal::OutsideSource outside = internal::OutsideSource::NearestEdge);

/// Writes into every voxel and channel of `target` the value of `source` at the same world
/// position: on the CPU the nearest source voxel (halves away from zero) clamped into the
/// source grid, whatever the filter and wrap of `sourceSettings`, so that voxels beyond the
/// source take its edge voxels; on the GPU the source is sampled with those settings. With
/// `outside` OutsideSource::BorderColor the CPU reads the border colour of `sourceSettings`
/// beyond the source instead, as the GPU does under clamp to border: a mask then stays 0
/// there rather than smearing its edge voxels. Values
/// are read through the source's shift and scale unless `sourceSettings.raw`, and stored
/// through the target's unless `targetRaw`, by the engine's rule (integers rounded half away
/// from zero, 8- and 16-bit keeping the low bits).
///
/// The CPU reads the source in the target's element type: a source of another element type,
/// without voxels, or with fewer channels than the target is refused with the engine's
/// warning and nothing is written, on either path. A target without a memory copy is left
/// unchanged.
void resampleImage(SharedImage& target, SharedImage& source, const internal::ArraySettings& sourceSettings = {},
                   bool targetRaw = false, internal::OutsideSource outside = internal::OutsideSource::NearestEdge);
}    // namespace Revududu::ImageMath
