#pragma once

#include "imagemath/Array.h"
#include "imagemath/BinaryOpTpl.h"
#include "imagemath/ResampleTpl.h"
#include "imagemath/Scalar.h"
#include "imagemath/SelectTpl.h"

// Painting one label into a label image where a mask covers it: the step with which the
// label-map conversion draws each mesh, after the host's scan conversion made its mask.
namespace Revududu::ImageMath
{
/// select(resample(M) > 0.5, label, L): the mask M resampled onto the label image L's grid
/// (nearest voxel, clamped to M's edge), compared with 0.5 in double precision, the label as a
/// single-precision constant, L itself where the mask does not hold.
using LabelPaintingExpression =
    internal::SelectTpl<internal::BinaryOpTpl<ImgOps::greater, internal::ResampleTpl<Array<const SharedImage>, false>,
                                              Scalar<double>>,
                        Scalar<float>, Array<SharedImage>>;

/// The painting expression of `label` over `labels` (L) and `mask` (M), both read through their
/// shift and scale, nearest-voxel and clamped to the edge. M is carried from its world grid to
/// L's without deformation: each voxel of L reads M's voxel nearest to its centre, and M's
/// nearest border voxel beyond M's extent, so a mask touching its border paints beyond it.
/// The condition is read from M's channel 0 for every channel of L.
LabelPaintingExpression labelPaintingExpression(SharedImage& labels, const SharedImage& mask, int label);

/// Writes `label` into every voxel (all channels) of `labels` where `mask`, resampled onto its
/// grid, exceeds 0.5 (strictly; NaN does not); every other voxel keeps its value. Overlapping
/// paintings: the last one wins. Only the voxels within the mask's reach (maskReach) are
/// evaluated and written; a mask without a voxel above 0.5 writes nothing.
///
/// Offered to the GPU first, else evaluated on the CPU in the element type of the label image's
/// memory copy and stored through its shift and scale by the engine's rule: integers rounded
/// half away from zero and 8- and 16-bit stores keep the low bits (label 300 stores 44 in an
/// unsigned 8-bit image, −1 stores 255), float and double keep the label exactly. Images of
/// fewer than 9 slices are evaluated on the calling thread, larger ones slice-parallel.
///
/// The CPU reads the mask in the label image's element type, so a mask of another element type
/// is refused whatever OpenGL is available (the engine's warning, nothing written), as is a
/// mask without voxels; a label image without memory copy is left unchanged.
void paintLabel(SharedImage& labels, const SharedImage& mask, int label);
}    // namespace Revududu::ImageMath
