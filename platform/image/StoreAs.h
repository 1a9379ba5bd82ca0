#pragma once

#include <cmath>
#include <cstdint>
#include <limits>
#include <type_traits>

// How a value reaches an image element: one rule for the engine's CPU loop and the host's code
// that stores values the same way (the GPU evaluator's read-back, resampling).
namespace Revududu::ImageMath::internal
{
/// v rounded to the nearest integer, halves away from zero, saturated to the signed 32-bit
/// range; NaN gives 0.
inline std::int32_t roundToInt32(double v)
{
    if (std::isnan(v))
        return 0;
    const double r = std::round(v);
    if (r <= -2147483648.0)
        return std::numeric_limits<std::int32_t>::min();
    if (r >= 2147483647.0)
        return std::numeric_limits<std::int32_t>::max();
    return static_cast<std::int32_t>(r);
}

/// The element of type T that stores the value v (already mapped to the stored scale).
///
/// 8- and 16-bit integers keep the low bits of the saturated signed 32-bit integer, so they
/// wrap (300 into unsigned char stores 44, −1 stores 255): callers that must not wrap check
/// their own ranges. 32-bit integers saturate (unsigned ones at 0), every integer type stores
/// 0 for NaN, float rounds to nearest even (beyond its range to ±infinity), double keeps v.
template <class T>
T storeAs(double v)
{
    if constexpr (std::is_same_v<T, double>)
        return v;
    else if constexpr (std::is_same_v<T, float>)
    {
        static_assert(std::numeric_limits<float>::is_iec559, "IEEE conversion gives infinity beyond the range");
        return static_cast<float>(v);
    }
    else if constexpr (std::is_same_v<T, unsigned int>)
    {
        if (std::isnan(v))
            return 0;
        const double r = std::round(v);
        if (r <= 0.0)
            return 0;
        if (r >= 4294967295.0)
            return std::numeric_limits<unsigned int>::max();
        return static_cast<unsigned int>(r);
    }
    else
    {
        static_assert(std::is_integral_v<T> && sizeof(T) <= 4, "not an element type");
        // Conversion to a narrower integer type keeps the low bits (two's complement).
        return static_cast<T>(roundToInt32(v));
    }
}
}    // namespace Revududu::ImageMath::internal
