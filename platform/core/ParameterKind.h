#pragma once

#include <Eigen/Core>

#include <fmt/format.h>

#include <optional>
#include <string>
#include <type_traits>
#include <vector>

namespace Revududu::detail
{
template <class T>
inline constexpr bool isStdVector = false;
template <class T, class A>
inline constexpr bool isStdVector<std::vector<T, A>> = true;
template <class T>
inline constexpr bool isStdOptional = false;
template <class T>
inline constexpr bool isStdOptional<std::optional<T>> = true;

/// What the items of a list of T are, in words ("numbers").
template <class T>
std::string itemKindOf()
{
    if constexpr (std::is_same_v<T, bool>)
        return "flags";
    else if constexpr (std::is_integral_v<T>)
        return "integers";
    else if constexpr (std::is_floating_point_v<T>)
        return "numbers";
    else if constexpr (std::is_same_v<T, std::string>)
        return "texts";
    else
        return fmt::format("groups of {} numbers", T::SizeAtCompileTime);
}

/// What a text must be to be read as a parameter value of type T, in words for a user ("an
/// integer", "3 numbers", ...), as a property tree reads it.
template <class T>
std::string valueKindOf()
{
    if constexpr (std::is_enum_v<T>)
        return "an enumeration";
    else if constexpr (std::is_same_v<T, bool>)
        return "a flag";
    else if constexpr (std::is_integral_v<T>)
        return std::is_unsigned_v<T> ? "a non-negative integer" : "an integer";
    else if constexpr (std::is_floating_point_v<T>)
        return "a number";
    else if constexpr (std::is_same_v<T, std::string>)
        return "a text";
    else if constexpr (isStdOptional<T>)
        return valueKindOf<typename T::value_type>() + " or \"no value\"";
    else if constexpr (isStdVector<T>)
        return "a list of " + itemKindOf<typename T::value_type>();
    else if constexpr (T::ColsAtCompileTime == 1)
        return fmt::format("{} numbers", T::RowsAtCompileTime);
    else
        return fmt::format("a {}x{} matrix of numbers, row by row", T::RowsAtCompileTime, T::ColsAtCompileTime);
}
}    // namespace Revududu::detail
