#pragma once

#include "imagemath/Array.h"
#include "imagemath/BinaryOpTpl.h"
#include "imagemath/SelectTpl.h"
#include "imagemath/UnaryOpTpl.h"

// Merging the signed distance images of several meshes of one structure into one: voxel by
// voxel the distance of least magnitude. For disjoint closed meshes that is the signed distance
// of their union (a point inside one lies nearer its surface than any other's); where meshes
// overlap, or for an open mesh, no mesh's side swallows the others as a minimum would.
namespace Revududu::ImageMath
{
/// |R| or |d| of one distance image.
using AbsoluteDistance = internal::UnaryOpTpl<ImgOps::abs, Array<SharedImage>>;
using AbsoluteNewDistance = internal::UnaryOpTpl<ImgOps::abs, Array<const SharedImage>>;

/// select(|R| < |d|, R, d): R where its magnitude is strictly smaller, d elsewhere (ties and
/// NaN on either side take d).
using DistanceCombinationExpression =
    internal::SelectTpl<internal::BinaryOpTpl<ImgOps::less, AbsoluteDistance, AbsoluteNewDistance>, Array<SharedImage>,
                        Array<const SharedImage>>;

/// The combination expression of the merged image `merged` (R) and the new distances
/// `distance` (d), both read through their shift and scale, nearest-voxel and clamped to the
/// edge on the GPU. Its device strategy is the least of the two images'.
DistanceCombinationExpression distanceCombinationExpression(SharedImage& merged, const SharedImage& distance);

/// Merges `distance` into `merged` in place: every voxel keeps R's value where |R| < |d| and
/// takes d's elsewhere, so that after merging the images of several meshes each voxel holds
/// the signed distance of least magnitude, the later image's on a tie (R = −2, d = 2 gives 2;
/// −0 and +0 give d's zero). A NaN in d is taken; a NaN in R is replaced by d. The condition
/// comes from channel 0 of each voxel, for every channel.
///
/// Values are read through each image's shift and scale and stored through R's by the engine's
/// rule (integers rounded half away from zero); with float images of shift 0 and scale 1 each
/// stored value is exactly one of the two inputs. Offered to the GPU first, else evaluated on
/// the CPU in R's element type (fewer than 9 slices on the calling thread).
///
/// `distance` must have R's element type, grid and channel count: otherwise nothing is written
/// and the engine's warning is logged, whichever path would have run. An image without a
/// memory copy is left unchanged.
void combineDistances(SharedImage& merged, const SharedImage& distance);
}    // namespace Revududu::ImageMath
