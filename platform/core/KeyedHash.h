#pragma once

#include <cstddef>
#include <cstdint>
#include <string_view>
#include <type_traits>
#include <unordered_map>

namespace Revududu
{
/// The hash of every table keyed by what a file holds (names, identifiers, positions): SipHash-2-4
/// (libsodium's crypto_shorthash) under a key drawn at random once per process. std::hash of a
/// text has a fixed seed and can be inverted block by block, so a file could name thousands of
/// items with one and the same hash and make every lookup compare them all; no file can aim at a
/// hash whose key it does not know. Hashes texts, and values whose bytes are their value (a
/// position as an array of integers, say). A Hash of unordered containers that looks texts up
/// by view; its hashes differ from one process to the next, so no order of iteration of such a
/// table may reach a file or a message.
struct KeyedHash
{
    using is_transparent = void;

    // Not noexcept: the standard library keeps each element's hash beside it only for a hash
    // that may throw, and a keyed hash is worth keeping rather than computed again for each
    // element a lookup passes in its bucket.
    std::size_t operator()(std::string_view text) const { return bytes(text.data(), text.size()); }
    template <class Value>
        requires(std::has_unique_object_representations_v<Value> && !std::is_pointer_v<Value> &&
                 !std::is_array_v<Value>)
    std::size_t operator()(const Value& value) const
    {
        return bytes(&value, sizeof value);
    }

    /// The keyed hash of `size` bytes.
    static std::uint64_t bytes(const void* data, std::size_t size);
};

/// Equality of the keys of the tables KeyedHash keys, counting each comparison: a lookup in such
/// a table compares the key sought with the keys of the same hash, about one whatever the file.
struct KeyedEqual
{
    using is_transparent = void;

    template <class Left, class Right>
    bool operator()(const Left& left, const Right& right) const
    {
        countComparison();
        return left == right;
    }

    /// How many keys the lookups and additions of such tables have compared on this thread so
    /// far: what they cost, whatever the machine.
    static std::uint64_t keysCompared();

private:
    static void countComparison() noexcept;
};

/// A map keyed by what a file holds.
template <class Key, class Value>
using KeyedMap = std::unordered_map<Key, Value, KeyedHash, KeyedEqual>;
}    // namespace Revududu
