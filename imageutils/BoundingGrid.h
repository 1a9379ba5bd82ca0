#pragma once

#include "model/ContentType.h"
#include "platform/image/ImageDescriptorWorld.h"

#include <optional>
#include <vector>

namespace Revududu
{
class AnatomicalStructure;
}

namespace Revududu::RivizedPluginUtils
{
/// A regular grid of single-precision voxels around the content of the listed kinds of a
/// structure: isotropic `spacing` (mm), at least `margin` (mm) beyond the content on every side.
///
/// The content's box is measured along the axes of `reference`'s matrix to world (world axes
/// without a reference); the grid is axis-aligned in that frame and centred on the box: its
/// matrix to world is R · T(box centre). Along an axis where the box, margin included, spans e
/// mm it has ceil(e / spacing) voxels, so it covers up to half a voxel more on each side where
/// e is not a multiple of the spacing, and none where e is 0.
///
/// Empty when the listed kinds hold no point (whatever the reference), when the spacing is not
/// a positive finite number, when the margin makes an extent negative or not finite, or when
/// an axis would need more voxels than a 32-bit count holds.
std::optional<ImageDescriptorWorld>
boundingImageDescriptorWorld(const AnatomicalStructure& structure, double spacing, double margin,
                             const std::optional<ImageDescriptorWorld>& reference,
                             const std::vector<RivizedPlugin::ContentType>& contentTypes);
}    // namespace Revududu::RivizedPluginUtils
