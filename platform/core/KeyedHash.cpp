/*
 * Hashes bytes under one key that all threads share, drawn at the first hash, and counts key
 * comparisons for each thread apart.
 */
#include "platform/core/KeyedHash.h"

#include <sodium.h>

#include <array>
#include <cstring>
#include <random>

namespace Revududu
{
namespace
{
using Key = std::array<unsigned char, crypto_shorthash_KEYBYTES>;

thread_local std::uint64_t keysComparedOnThread = 0;

Key drawKey()
{
    Key key{};
    // 1 means it was initialised already, so only a negative result is a failure.
    if (sodium_init() >= 0)
        crypto_shorthash_keygen(key.data());
    else
    {
        // libsodium found no source of randomness it trusts: the C++ library's own.
        std::random_device device;
        for (unsigned char& byte : key)
            byte = static_cast<unsigned char>(device());
    }
    return key;
}

const Key& processKey()
{
    // Initialised once even when threads race here: tables need a key's hash to stay the same.
    static const Key key = drawKey();
    return key;
}
}    // namespace

std::uint64_t KeyedHash::bytes(const void* data, std::size_t size)
{
    static_assert(crypto_shorthash_BYTES == sizeof(std::uint64_t));
    unsigned char hash[crypto_shorthash_BYTES];
    crypto_shorthash(hash, static_cast<const unsigned char*>(data), size, processKey().data());
    std::uint64_t value = 0;
    // Copied, since the byte array need not be aligned for an integer.
    std::memcpy(&value, hash, sizeof value);
    return value;
}

std::uint64_t KeyedEqual::keysCompared()
{
    return keysComparedOnThread;
}

void KeyedEqual::countComparison() noexcept
{
    ++keysComparedOnThread;
}
}    // namespace Revududu
