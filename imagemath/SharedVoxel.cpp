#include "imagemath/SharedVoxel.h"

#include <atomic>

namespace Revududu::ImageMath::internal
{
std::uint64_t newSharedVoxelIdentity()
{
    // One counter for the whole process: identities made by different libraries never meet.
    static std::atomic<std::uint64_t> next{1};
    return next.fetch_add(1, std::memory_order_relaxed);
}
}    // namespace Revududu::ImageMath::internal
