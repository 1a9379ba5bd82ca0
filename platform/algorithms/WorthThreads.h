#pragma once

#include <cstddef>

namespace Revududu
{
/// Whether a loop over this many voxels should share its work among the OpenMP threads. A few
/// nanoseconds of work per voxel cost less than waking a team of threads on a busy machine, so
/// smaller grids run on the calling thread.
inline bool worthThreads(std::size_t voxels)
{
    return voxels >= (std::size_t(1) << 18);
}
}    // namespace Revududu
