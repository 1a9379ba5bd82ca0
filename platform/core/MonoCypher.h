#pragma once

#include "platform/core/ByteBuffer.h"

#include <array>
#include <cstdint>
#include <optional>

namespace Revududu::Cryptography
{
/// Authenticated symmetric encryption of resources shipped inside libraries (XChaCha20-Poly1305
/// through libsodium, 32-byte key).
///
/// An enciphered buffer is the 24-byte nonce followed by the ciphertext and its 16-byte tag, so
/// it is 40 bytes longer than the plain bytes. The tag covers every byte: a wrong key, a changed
/// byte or a cut buffer is detected and nothing is deciphered.
class MonoCypher
{
public:
    using Key = std::array<std::uint8_t, 32>;

    /// The plain bytes, or nothing when `data` does not decipher with `key`.
    static std::optional<ByteBuffer> decrypt(const ByteBufferView& data, const Key& key);

    /// `data` enciphered with `key`, or nothing when the library cannot be initialised. The
    /// nonce is a keyed hash of the plain bytes, so the same input always gives the same output
    /// (builds that embed resources stay reproducible) and two different inputs never share a
    /// nonce; only equal plain texts are recognisable as equal.
    static std::optional<ByteBuffer> encrypt(const ByteBufferView& data, const Key& key);
};
}    // namespace Revududu::Cryptography
