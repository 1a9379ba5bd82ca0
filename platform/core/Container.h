#pragma once

#include <algorithm>
#include <iterator>
#include <vector>

namespace Revududu::Container
{
/// Moves the elements that satisfy the predicate, in order, out of the container and returns
/// them; the rest keep their relative order.
template <class T, class Predicate>
std::vector<T> extractIf(std::vector<T>& container, Predicate predicate)
{
    auto split = std::stable_partition(container.begin(), container.end(), predicate);
    std::vector<T> extracted(std::make_move_iterator(container.begin()), std::make_move_iterator(split));
    container.erase(container.begin(), split);
    return extracted;
}

/// Applies a function to every element, moving each in.
template <class T, class F>
auto transformed(std::vector<T>&& container, F function)
{
    std::vector<decltype(function(std::move(container.front())))> result;
    result.reserve(container.size());
    for (T& element : container)
        result.push_back(function(std::move(element)));
    return result;
}
}    // namespace Revududu::Container
