/*
 * Counts the bytes of live operator new blocks and keeps their highest total, in two atomics
 * shared by all threads. The new forms here end in the plain one, which adds a block's usable size
 * and raises the peak; the delete forms end in the plain one, which subtracts it. A test calls
 * startPeak() before an operation and peak() after it.
 */
#include "tests/support/AllocationCount.h"

#include <malloc.h>

#include <atomic>
#include <cstdlib>
#include <new>

namespace
{
std::atomic<std::size_t> heldBytes{0};
std::atomic<std::size_t> peakBytes{0};

void raisePeakTo(std::size_t bytes)
{
    std::size_t peak = peakBytes.load(std::memory_order_relaxed);
    // A failed exchange reloads peak, so the loop ends once another thread has stored as much or
    // more.
    while (bytes > peak && !peakBytes.compare_exchange_weak(peak, bytes, std::memory_order_relaxed))
    {
    }
}
}    // namespace

namespace Revududu::Testing::AllocationCount
{
std::size_t held()
{
    return heldBytes.load(std::memory_order_relaxed);
}

std::size_t peak()
{
    return peakBytes.load(std::memory_order_relaxed);
}

void startPeak()
{
    peakBytes.store(held(), std::memory_order_relaxed);
}
}    // namespace Revududu::Testing::AllocationCount

void* operator new(std::size_t size)
{
    // malloc(0) may return null, which would pass for exhausted memory here.
    void* block = std::malloc(size == 0 ? 1 : size);
    if (!block)
        throw std::bad_alloc();
    const std::size_t bytes = malloc_usable_size(block);
    // fetch_add returns the total before the addition: with 100 held, a 24-byte block offers 124
    // as the peak.
    raisePeakTo(heldBytes.fetch_add(bytes, std::memory_order_relaxed) + bytes);
    return block;
}

void operator delete(void* block) noexcept
{
    if (!block)
        return;
    // The size must be read before free, while the block is still valid.
    heldBytes.fetch_sub(malloc_usable_size(block), std::memory_order_relaxed);
    std::free(block);
}

void operator delete(void* block, std::size_t) noexcept
{
    operator delete(block);
}

// The other forms go through the two above, replaced together: where a sanitizer's runtime gives
// the forms left unreplaced, their blocks would come back to a delete that is not theirs.
void* operator new(std::size_t size, const std::nothrow_t&) noexcept
{
    try
    {
        return operator new(size);
    }
    catch (const std::bad_alloc&)
    {
        return nullptr;
    }
}

void* operator new[](std::size_t size)
{
    return operator new(size);
}

void* operator new[](std::size_t size, const std::nothrow_t& nothrow) noexcept
{
    return operator new(size, nothrow);
}

void operator delete(void* block, const std::nothrow_t&) noexcept
{
    operator delete(block);
}

void operator delete[](void* block) noexcept
{
    operator delete(block);
}

void operator delete[](void* block, std::size_t) noexcept
{
    operator delete(block);
}

void operator delete[](void* block, const std::nothrow_t&) noexcept
{
    operator delete(block);
}
