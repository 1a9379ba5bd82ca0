#pragma once

// How memory running out is answered shows under an address-space limit, in a child process so
// that the limit binds nothing else. The limit counts what the process has mapped already (its
// libraries, the test framework, the sanitizers' shadow), so it is set beyond that.
#include <sys/resource.h>
#include <unistd.h>

#include <cstdint>
#include <fstream>

namespace Revududu::Testing
{
/// Limits the calling process's address space to what it maps now and `extraBytes` beside.
inline void limitAddressSpaceBeyondMappings(std::uint64_t extraBytes)
{
    double mapped = 0.0;
    std::ifstream("/proc/self/statm") >> mapped;
    const rlimit limit{rlim_t(mapped * double(sysconf(_SC_PAGESIZE))) + rlim_t(extraBytes), RLIM_INFINITY};
    setrlimit(RLIMIT_AS, &limit);
}
}    // namespace Revududu::Testing
