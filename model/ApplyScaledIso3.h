#pragma once

#include "transforms/ScaledIso3.h"

#include <Eigen/Core>

#include <optional>

namespace Revududu
{
class SharedImageSet;
struct ImageDescriptorWorld;

/// Moves the images of `target` to where `transform` T carries those of `source`: image i of
/// the target gets the matrix to world T · E · (source image i's matrix to world), E being
/// `extra` times the source's world-to-image matrix of image 0 when `extra` is given, else the
/// identity. Then the target announces that its data changed. Pixels are not touched; source
/// and target may be one set.
///
/// False, with nothing changed, when the sets hold different numbers of images (an error,
/// logged) or no image at all.
bool applyScaledIso3(const SharedImageSet& source, const ScaledIso3& transform, SharedImageSet& target,
                     const std::optional<Eigen::Matrix4d>& extra);

/// Moves the grid `source` by `transform` T into `target` (the same descriptor may be both).
/// With `scaleSpacing` the grid's axes turn by T's rotation (even when T has no centre, whose
/// rotation otherwise takes no part), its origin moves as a point by T and the target's
/// spacing is multiplied by T's scale; without, its matrix to world becomes T's matrix times
/// the source's and the spacing stays. Nothing else of the target changes. Always true.
bool applyScaledIso3(const ImageDescriptorWorld& source, const ScaledIso3& transform, ImageDescriptorWorld& target,
                     bool scaleSpacing);
}    // namespace Revududu
