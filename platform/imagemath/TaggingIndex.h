#pragma once

#include <cstdint>
#include <functional>
#include <optional>
#include <typeindex>

namespace Revududu::ImageMath::internal
{
/// Key of the tagging map of one GLSL naming pass: an address and an optional type. Keys are
/// equal when the addresses are and either both have no type or both have equal types.
struct TaggingIndex
{
    const void* address = nullptr;
    std::optional<std::type_index> type;

    bool operator==(const TaggingIndex&) const = default;
};
}    // namespace Revududu::ImageMath::internal

template <>
struct std::hash<Revududu::ImageMath::internal::TaggingIndex>
{
    /// The address itself without a type; with one, the type's hash mixed into the address by
    /// the 64-bit hash-combine step of MurmurHash2.
    std::size_t operator()(const Revududu::ImageMath::internal::TaggingIndex& index) const noexcept
    {
        std::uint64_t h = reinterpret_cast<std::uintptr_t>(index.address);
        if (!index.type)
            return static_cast<std::size_t>(h);
        constexpr std::uint64_t m = 0xc6a4a7935bd1e995ull;
        std::uint64_t k = std::hash<std::type_index>()(*index.type);
        k *= m;
        k ^= k >> 47;
        k *= m;
        h ^= k;
        h *= m;
        h += 0xe6546b64;
        return static_cast<std::size_t>(h);
    }
};
