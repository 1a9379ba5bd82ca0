#pragma once

#include <cstddef>

namespace Revududu
{
/// What a large NIfTI image reads or writes between two progress counts: a fraction of a
/// second's work.
inline constexpr std::size_t niftiCountedSlice = std::size_t(1) << 23;
}    // namespace Revududu
