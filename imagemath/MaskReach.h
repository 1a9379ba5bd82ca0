#pragma once

#include "platform/image/ImageDescriptorWorld.h"
#include "platform/image/VoxelRegion.h"

namespace Revududu
{
class SharedImage;
}

namespace Revududu::ImageMath
{
/// The voxels of a target grid at which `mask`, carried onto the grid as the resampling node
/// reads it (the mask voxel nearest to the target voxel's centre, halves away from zero, the
/// nearest edge voxel beyond the mask's grid), can read above `threshold` in channel 0 (stored
/// values through the mask's shift and scale; NaN is not above anything).
///
/// The region holds every such voxel and may hold a few more: it bounds the target voxels that
/// fall into the box of the mask's voxels above the threshold, with a voxel to spare against
/// rounding; where that box reaches the mask's edge, it goes on to the target's edge, as the
/// edge voxels are read there. Empty when no mask voxel is above the threshold or the mask has
/// no memory copy; the whole grid when the mask's grid cannot be carried onto the target's.
VoxelRegion maskReach(const SharedImage& mask, const ImageDescriptorWorld& target, double threshold);
}    // namespace Revududu::ImageMath
