#pragma once

// What a test program holds in blocks of operator new, and the most it held, for tests that hold
// what an operation takes in memory against what it counts. A program that links
// AllocationCount.cpp replaces the global operator new and delete with ones that count, the
// array, nothrow and sized forms with them (the aligned forms are left as they are).
#include <cstddef>

namespace Revududu::Testing::AllocationCount
{
/// The bytes of the blocks that operator new gave out and delete has not taken back, as the
/// allocator gave them out (malloc_usable_size).
std::size_t held();
/// The most held() since the last startPeak().
std::size_t peak();
/// Starts the peak over from what is held now.
void startPeak();
}    // namespace Revududu::Testing::AllocationCount
