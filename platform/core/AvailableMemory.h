#pragma once

#include <cstdint>

namespace Revududu
{
/// How many bytes this process can still take in memory: what the system reports as available
/// (without swapping out others), and no more than its address-space limit leaves, when it has
/// one. Readers bound what an input may make them allocate by it, so that a small file
/// announcing far more data is refused in one line instead of ending the process.
std::uint64_t availableMemoryBytes();
}    // namespace Revududu
