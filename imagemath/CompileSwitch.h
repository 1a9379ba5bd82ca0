#pragma once

#include <type_traits>
#include <utility>

namespace Revududu::ImageMath::internal
{
/// Calls f with the std::integral_constant of the listed value that equals `value`, so that
/// each case calls a statically known function, and returns its result; for a value not in
/// the list returns a value-initialised result (0.0 for double).
template <class V, V... Values, class F>
auto compile_switch(V value, std::integer_sequence<V, Values...>, F&& f)
{
    using Result = std::common_type_t<decltype(f(std::integral_constant<V, Values>{}))...>;
    Result result{};
    (void)((value == Values ? (result = f(std::integral_constant<V, Values>{}), true) : false) || ...);
    return result;
}
}    // namespace Revududu::ImageMath::internal
