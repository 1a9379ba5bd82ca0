/*
 * Enciphers and deciphers whole buffers with libsodium, both ways sharing one layout: nonce,
 * ciphertext, tag. encrypt() derives the nonce from the plain bytes and the key and stores it in
 * front, where decrypt() reads it back.
 */
#include "platform/core/MonoCypher.h"

#include <sodium.h>

namespace Revududu::Cryptography
{
namespace
{
constexpr std::size_t nonceSize = crypto_aead_xchacha20poly1305_ietf_NPUBBYTES;
constexpr std::size_t tagSize = crypto_aead_xchacha20poly1305_ietf_ABYTES;
// The key is passed to the cipher as a bare pointer, so its length must match at compile time.
static_assert(crypto_aead_xchacha20poly1305_ietf_KEYBYTES == std::tuple_size_v<MonoCypher::Key>);

bool sodiumReady()
{
    // Idempotent and thread-safe; fails only when the system offers no randomness source.
    static const bool ready = sodium_init() >= 0;
    return ready;
}
}    // namespace

std::optional<ByteBuffer> MonoCypher::decrypt(const ByteBufferView& data, const Key& key)
{
    // The size test keeps the unsigned subtractions below from wrapping: 40 bytes leave a
    // cipherSize of 16 and an empty plain text, while 39 are refused.
    if (!sodiumReady() || data.size() < nonceSize + tagSize)
        return std::nullopt;
    const std::uint8_t* nonce = data.data();
    const std::uint8_t* cipher = data.data() + nonceSize;
    const std::size_t cipherSize = data.size() - nonceSize;

    ByteBuffer plain(cipherSize - tagSize);
    unsigned long long plainSize = 0;
    if (crypto_aead_xchacha20poly1305_ietf_decrypt(plain.data(), &plainSize, nullptr, cipher, cipherSize, nullptr, 0,
                                                   nonce, key.data()) != 0)
        return std::nullopt;
    plain.resize(std::size_t(plainSize));
    return plain;
}

std::optional<ByteBuffer> MonoCypher::encrypt(const ByteBufferView& data, const Key& key)
{
    if (!sodiumReady())
        return std::nullopt;
    ByteBuffer result(nonceSize + data.size() + tagSize);
    std::uint8_t* nonce = result.data();
    // The nonce must be in place before the encryption below, which reads it from the result and
    // writes behind it: 100 plain bytes fill 24 + 100 + 16 = 140.
    crypto_generichash(nonce, nonceSize, data.data(), data.size(), key.data(), key.size());

    unsigned long long cipherSize = 0;
    crypto_aead_xchacha20poly1305_ietf_encrypt(result.data() + nonceSize, &cipherSize, data.data(), data.size(),
                                               nullptr, 0, nullptr, nonce, key.data());
    result.resize(nonceSize + std::size_t(cipherSize));
    return result;
}
}    // namespace Revududu::Cryptography
