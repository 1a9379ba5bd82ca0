/*
 * Estimates how much memory the process can still take and words a refusal when a request exceeds
 * it. gridRefusal() tests the voxel count first, then passes the grid's size in bytes to
 * beyondMemory(), which compares it with availableBytes().
 */
#include "platform/core/MemoryBudget.h"

#include <fmt/format.h>

#include <algorithm>
#include <cmath>
#include <fstream>
#include <sys/resource.h>
#include <unistd.h>

namespace Revududu::MemoryBudget
{
namespace
{
constexpr double gibibyte = 1024.0 * 1024.0 * 1024.0;

// What is left under a resource limit beside what the process uses of it already; infinite
// without a limit.
double leftUnder(int resource, double used)
{
    rlimit limit{};
    if (getrlimit(resource, &limit) != 0 || limit.rlim_cur == RLIM_INFINITY)
        return INFINITY;
    // Use may already exceed the soft limit, so the remainder is held at zero rather than going
    // negative.
    return std::max(double(limit.rlim_cur) - used, 0.0);
}
}    // namespace

double availableBytes()
{
    const double page = double(sysconf(_SC_PAGESIZE));
    const long pages = sysconf(_SC_PHYS_PAGES);
    // This is the machine's total memory, not what is free now; if the system does not report it,
    // only the limits below count.
    double available = pages > 0 ? double(pages) * page : INFINITY;
    // Pages of the whole address space, then of data and stack (proc(5), "statm").
    double mapped = 0.0, resident = 0.0, shared = 0.0, text = 0.0, library = 0.0, data = 0.0;
    if (std::ifstream("/proc/self/statm") >> mapped >> resident >> shared >> text >> library >> data)
    {
        // statm counts pages, hence the factor. If its six numbers cannot be read, both limits are
        // skipped.
        available = std::min(available, leftUnder(RLIMIT_AS, mapped * page));
        available = std::min(available, leftUnder(RLIMIT_DATA, data * page));
    }
    return available;
}

std::optional<std::string> beyondMemory(double bytes)
{
    const double available = availableBytes();
    if (bytes <= available)
        return std::nullopt;
    return fmt::format("{:.1f} GiB, more than the {:.1f} GiB this process can still take", bytes / gibibyte,
                       available / gibibyte);
}

std::optional<std::string> gridRefusal(std::string_view cause, std::string_view what, const Eigen::Vector3d& voxels,
                                       double bytesPerVoxel)
{
    const double count = voxels.prod();
    const std::string grid =
        fmt::format("{} implies {} of {} x {} x {} voxels", cause, what, voxels.x(), voxels.y(), voxels.z());
    // 512 x 512 x 512 is exactly 2^27 and passes; 513 x 512 x 512 does not. The finiteness test
    // also catches NaN, which no comparison would.
    if (!std::isfinite(count) || count > maxParameterGridVoxels)
        return fmt::format("{}, more than the {} (2^27) a grid may hold", grid, maxParameterGridVoxels);
    if (const std::optional<std::string> beyond = beyondMemory(count * bytesPerVoxel))
        return fmt::format("{}: {}", grid, *beyond);
    return std::nullopt;
}
}    // namespace Revududu::MemoryBudget
