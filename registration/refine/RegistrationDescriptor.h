#pragma once

#include "registration/refine/ASImageBasedRefine.h"

#include <memory>

namespace Revududu
{
class AnatomicalStructure;
class SharedImageSet;
}

// The descriptor sets that the image-based refinement registers instead of the crops.
namespace Revududu::detail
{
/// The descriptor set of a crop (world, the crop's grid; owned by the caller):
/// - DISA and DISA_DEMONS: one single-channel image per DISA feature channel of the crop's
///   current image, in channel order;
/// - DEMONS: a copy of the crop.
/// Null for the other modes, and when the features or their split into channels fail.
std::unique_ptr<SharedImageSet> computeDescriptor(SharedImageSet& crop, ASImageBasedRefine::AlignmentMethod mode);

/// A copy of `descriptor` followed, when `withDistanceChannel` is set and the structure holds a
/// mesh, by its distance channel on the grid of the descriptor's first image: 2 inside the
/// structure and on its surface, exp(−0.5·d) + exp(−0.1·d) at a distance d (mm) outside. Null,
/// with the error "Failed to compute distance image for combining with DISA descriptor"
/// (category "RivizedPlugin.ASImageBasedRefine"), when the channel is wanted but no distance
/// image can be had.
std::unique_ptr<SharedImageSet> combineWithDistanceChannel(SharedImageSet& descriptor,
                                                           const AnatomicalStructure& structure,
                                                           bool withDistanceChannel);
}    // namespace Revududu::detail
