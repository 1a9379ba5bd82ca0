#pragma once

#include <cstdint>

namespace Revududu::ImageMath
{
/// What a coordinates leaf gives each voxel (three channels x, y, z). With n the grid size and
/// d the spacing along an axis and i the voxel index, the centred position is
/// c = (i − n/2 + 0.5)·d (voxel centres, symmetric about the grid centre).
enum class CoordinateType : std::int32_t
{
    World = 0,                 ///< the centred position mapped to world mm (any other value too)
    CentredMillimetres = 1,    ///< c, mm in the image's own frame
    Scaled = 2,                ///< (i + 0.5)·s, s the step vector (the spacing): mm from the grid corner
    Index = 3,                 ///< i
};
}    // namespace Revududu::ImageMath
