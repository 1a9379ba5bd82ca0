#pragma once

#include <memory>

namespace Revududu
{
class MemImage;

namespace ImageProcessing
{
/// What fills the voxels that padding adds.
enum class PaddingMode : int
{
    Zero = 0,    ///< stored value 0
};

/// A copy of `image` grown by `before` voxels before the first and `after` voxels after the last
/// voxel along x and y, and along z too when `padSlices` is true (false keeps the slice count,
/// for 2D images). Element type, channels, spacing and intensity mapping are kept. Null when a
/// count is negative or the image is of no memory element type.
///
/// With equal counts before and after, the padded grid keeps its centre, so the image's pose
/// (its matrix in centred millimetres) stays right for it.
std::unique_ptr<MemImage> createPadded(const MemImage& image, PaddingMode mode, int before, int after,
                                       bool padSlices);
}    // namespace ImageProcessing
}    // namespace Revududu
