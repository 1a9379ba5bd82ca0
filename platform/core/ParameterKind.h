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

/// Whether the numbers a value of T holds can be held to a range: a number, a list of numbers,
/// a vector or matrix of them (not flags).
template <class T>
constexpr bool holdsNumbers()
{
    if constexpr (std::is_arithmetic_v<T>)
        return !std::is_same_v<T, bool>;
    else if constexpr (isStdVector<T>)
        return std::is_arithmetic_v<typename T::value_type> && !std::is_same_v<typename T::value_type, bool>;
    else
        return std::is_base_of_v<Eigen::DenseBase<T>, T>;
}

/// The numbers of such a value, in order.
template <class T>
std::vector<double> numbersOf(const T& value)
{
    if constexpr (std::is_arithmetic_v<T>)
        return {static_cast<double>(value)};
    else if constexpr (isStdVector<T>)
        return std::vector<double>(value.begin(), value.end());
    else
    {
        std::vector<double> numbers;
        numbers.reserve(std::size_t(value.size()));
        for (Eigen::Index column = 0; column < value.cols(); ++column)
            for (Eigen::Index row = 0; row < value.rows(); ++row)
                numbers.push_back(static_cast<double>(value(row, column)));
        return numbers;
    }
}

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
