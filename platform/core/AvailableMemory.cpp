#include "platform/core/AvailableMemory.h"

#include <sys/resource.h>
#include <unistd.h>

#include <algorithm>
#include <fstream>
#include <limits>
#include <string>

namespace Revududu
{
namespace
{
/// What the system can give without swapping, in bytes (its "MemAvailable" estimate).
std::uint64_t systemAvailableBytes()
{
    std::ifstream meminfo("/proc/meminfo");
    std::string name;
    std::uint64_t kibibytes = 0;
    std::string unit;
    while (meminfo >> name >> kibibytes >> unit)
        if (name == "MemAvailable:")
            return kibibytes << 10;
    // Kernels before 3.14 give no estimate: the free pages are the floor of it.
    const long pages = ::sysconf(_SC_AVPHYS_PAGES);
    const long pageBytes = ::sysconf(_SC_PAGESIZE);
    return pages > 0 && pageBytes > 0 ? std::uint64_t(pages) * std::uint64_t(pageBytes)
                                      : std::numeric_limits<std::uint64_t>::max();
}

/// What the address-space limit leaves beside what the process maps already.
std::uint64_t addressSpaceLeftBytes()
{
    rlimit limit{};
    if (::getrlimit(RLIMIT_AS, &limit) != 0 || limit.rlim_cur == RLIM_INFINITY)
        return std::numeric_limits<std::uint64_t>::max();
    std::ifstream statm("/proc/self/statm");
    std::uint64_t mappedPages = 0;
    statm >> mappedPages;
    const std::uint64_t mapped = mappedPages * std::uint64_t(::sysconf(_SC_PAGESIZE));
    return std::uint64_t(limit.rlim_cur) > mapped ? std::uint64_t(limit.rlim_cur) - mapped : 0;
}
}    // namespace

std::uint64_t availableMemoryBytes()
{
    return std::min(systemAvailableBytes(), addressSpaceLeftBytes());
}
}    // namespace Revududu
