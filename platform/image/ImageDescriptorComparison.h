#pragma once

#include "platform/image/ImageDescriptorWorld.h"

namespace Revududu
{
/// What isApprox() compares of two placed image layouts; the host's comparison flags, combined
/// bitwise. 0x1041 (dimensions, spacing and matrix) asks whether two layouts are the same grid,
/// whatever pixels they hold.
enum ImageDescriptorComparison : unsigned
{
    CompareDimensions = 0x1,
    ComparePixelType = 0x2,
    CompareChannels = 0x4,
    CompareIntensityMapping = 0x8,
    CompareSpacing = 0x40,
    CompareMatrix = 0x1000,
};

/// Whether `a` and `b` agree in what `flags` names: dimensions and pixel type exactly; channel
/// counts exactly; shift and scale, and each spacing, within `precision` relative to the larger
/// magnitude (absolute below 1); the matrices to world with every entry of the 3×3 block within
/// `precision` and the translations within `precision` relative to the larger one (absolute
/// below 1 mm). Non-finite values never agree. No flag: true.
bool isApprox(const ImageDescriptorWorld& a, const ImageDescriptorWorld& b, unsigned flags,
              double precision = 1e-6);
}    // namespace Revududu
