#pragma once

#include "platform/image/ImageDescriptorWorld.h"

#include <memory>

namespace Revududu
{
class AnatomicalStructure;
class Progress;
class SharedImage;
}

namespace Revududu::RivizedPluginUtils
{
/// The signed distance (mm, negative inside, positive outside) of a structure on `grid`, as a
/// new single-channel float image with the grid's dimensions, spacing and matrix to world,
/// owned by the caller; the structure is not changed.
///
/// With meshes, only they count: each mesh's exact signed distance at the voxel centres (its
/// sign meaningful for closed meshes), merged voxel by voxel in key order by least magnitude,
/// the later mesh's on a tie. For disjoint closed meshes this is the signed distance of their
/// union. The image is made on the GPU where the host has OpenGL on this thread.
///
/// Without meshes, the signed Euclidean distance transform of the segmentation image (the set
/// under "Revududu.Segmentation", its first image; non-zero voxels are the object) on that
/// image's own grid, resampled trilinearly onto `grid` (0 beyond the segmentation's extent).
/// Its zero level lies half a finest voxel from the boundary voxels' centres. A segmentation
/// places a surface only to within a voxel: against the surface it was drawn from, a ball at
/// spacing (1, 1, 2) mm reads within half the largest spacing up to 8 mm from it and within
/// the largest spacing farther off.
///
/// Null, after logging an error, when a mesh's distance cannot be computed (also after earlier
/// meshes succeeded: no partial image) or the transform fails; null, silently, when the grid
/// has no voxels, a computation yields no image, or the structure has neither meshes nor a
/// segmentation. Must run on the thread whose OpenGL context the host made current, if any.
///
/// The meshes' distances report their progress to `progress`; null, silently, when it cancels.
std::unique_ptr<SharedImage> distanceImage(const AnatomicalStructure& structure, const ImageDescriptorWorld& grid,
                                           Progress* progress = nullptr);
}    // namespace Revududu::RivizedPluginUtils
