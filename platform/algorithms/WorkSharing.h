#pragma once

#include <cstddef>
#include <memory>
#include <type_traits>

namespace Revududu
{
namespace detail
{
using RangeFunction = void (*)(void* body, std::size_t begin, std::size_t end);
void shareRanges(std::size_t count, std::size_t minimumRange, RangeFunction run, void* body);
}    // namespace detail

/// Runs `body(begin, end)` over consecutive ranges that together cover [0, count), shared among
/// the calling thread and helper threads: as many threads in all as the host's OpenMP setting
/// allows (omp_get_max_threads()), but never more ranges than `minimumRange` elements each, so
/// that a loop of a few thousand cheap elements runs on the calling thread alone.
///
/// Built for a machine that other work keeps busy: the threads claim ranges one at a time, so a
/// helper that the system schedules late takes fewer ranges or none, and the caller waits only
/// for ranges that a helper has begun. A waiting thread sleeps instead of spinning, whatever
/// OMP_WAIT_POLICY says. A call made while another call shares its work (from another thread, or
/// from within a body) runs on its calling thread alone. The ranges must be independent of one
/// another: `body` runs on several threads at once.
template <class Body>
void shareWork(std::size_t count, std::size_t minimumRange, Body&& body)
{
    using Callable = std::remove_reference_t<Body>;
    detail::shareRanges(
        count, minimumRange,
        [](void* callable, std::size_t begin, std::size_t end) { (*static_cast<Callable*>(callable))(begin, end); },
        const_cast<void*>(static_cast<const void*>(std::addressof(body))));
}
}    // namespace Revududu
