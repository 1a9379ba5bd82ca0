#pragma once

// Names a file may choose so that they all share one hash under std::hash, as an attack on a
// table keyed by names would: libstdc++ hashes a text with MurmurHash2-64A (_Hash_bytes) from a
// fixed seed, and each step of it can be undone, so the last eight bytes of a name can be
// computed from the rest for any hash wanted.
#include <cstdint>
#include <cstring>
#include <string>
#include <string_view>
#include <vector>

namespace Revududu::Testing
{
namespace detail
{
constexpr std::uint64_t murmurMultiplier = 0xc6a4a7935bd1e995ull;
constexpr std::uint64_t murmurSeed = 0xc70f6907ull;

/// The inverse of an odd number modulo 2^64 (Newton's iteration, each step doubling the bits).
constexpr std::uint64_t inverseOf(std::uint64_t odd)
{
    std::uint64_t inverse = odd;
    for (int i = 0; i < 5; ++i)
        inverse *= 2 - odd * inverse;
    return inverse;
}

/// x ^ (x >> 47) undoes itself, the shift being more than half the width.
constexpr std::uint64_t shiftMix(std::uint64_t x)
{
    return x ^ (x >> 47);
}

/// What an eight-byte block adds to the state, and the block that adds a given value.
constexpr std::uint64_t blockValue(std::uint64_t block)
{
    return shiftMix(block * murmurMultiplier) * murmurMultiplier;
}
constexpr std::uint64_t blockOf(std::uint64_t value)
{
    constexpr std::uint64_t inverse = inverseOf(murmurMultiplier);
    return shiftMix(value * inverse) * inverse;
}

/// Whether a name may hold the byte: printable ASCII that a JSON text holds unescaped, no "/"
/// (which addresses a sub-tree).
constexpr bool fitsName(unsigned char byte)
{
    return byte >= 0x20 && byte < 0x7f && byte != '/' && byte != '"' && byte != '\\';
}
}    // namespace detail

/// `count` distinct names of 16 printable ASCII bytes, none holding "/", '"' or "\", that all
/// have one hash under std::hash<std::string_view> (and std::hash<std::string>): the first
/// eight bytes count up, and the last eight are those that bring the state of the hash to one
/// value after the first, found for about one first half in 3,500.
inline std::vector<std::string> namesSharingOneStdHash(std::size_t count)
{
    using namespace detail;
    constexpr std::uint64_t length = 16;
    const std::uint64_t start = murmurSeed ^ (length * murmurMultiplier);
    // The state after both blocks, before the final mixing, that every name reaches.
    const std::uint64_t neededBeforeLast = 0x0123456789abcdefull * inverseOf(murmurMultiplier);
    std::vector<unsigned char> alphabet;
    bool fits[256] = {};
    for (int byte = 0; byte < 256; ++byte)
        if ((fits[byte] = fitsName(static_cast<unsigned char>(byte))))
            alphabet.push_back(static_cast<unsigned char>(byte));
    std::vector<std::string> names;
    // The first block counts up, a digit per byte, each digit one of the bytes a name may hold.
    unsigned char digits[8] = {};
    unsigned char name[length];
    while (names.size() < count)
    {
        for (std::size_t i = 0; i < 8 && ++digits[i] == alphabet.size(); ++i)
            digits[i] = 0;
        for (std::size_t i = 0; i < 8; ++i)
            name[i] = alphabet[digits[i]];
        std::uint64_t first = 0;
        std::memcpy(&first, name, 8);
        const std::uint64_t last = blockOf(neededBeforeLast ^ ((start ^ blockValue(first)) * murmurMultiplier));
        std::memcpy(name + 8, &last, 8);
        bool fitting = true;
        for (std::size_t i = 8; i < length && fitting; ++i)
            fitting = fits[name[i]];
        if (fitting)
            names.emplace_back(reinterpret_cast<const char*>(name), length);
    }
    return names;
}
}    // namespace Revududu::Testing
