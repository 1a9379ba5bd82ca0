#pragma once

#include <limits>

namespace Revududu::Testing
{
/// The values that images, coordinates and fits must carry through or refuse.
inline constexpr double notANumber = std::numeric_limits<double>::quiet_NaN();
inline constexpr double infinity = std::numeric_limits<double>::infinity();
}    // namespace Revududu::Testing
