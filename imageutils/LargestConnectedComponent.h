#pragma once

namespace Revududu
{
class SharedImage;
}

namespace Revududu::RivizedPluginUtils
{
/// Keeps only the largest connected component of `image`, in place: the foreground is the set
/// of voxels whose channel 0 stands for a value (stored / scale − shift) greater than
/// `threshold`, voxels are neighbours when they share a face (6-connectivity), and every
/// element (all channels) outside the largest component is set to intensity 0, the stored
/// value shift · scale; elements inside keep their value. Of components of equal size, the
/// one reached first in voxel order is kept.
///
/// True when the image was masked. False, with the error "Failed to compute connected
/// components" in the log and the image untouched, when there is nothing to keep (no
/// foreground voxel) or the image cannot be labelled (no memory copy of a known pixel type).
/// The image is not taken over.
bool setZeroOutsideOfLargestConnectedComponent(SharedImage& image, double threshold);
}    // namespace Revududu::RivizedPluginUtils
