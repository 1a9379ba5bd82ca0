/*
 * Checks authenticated encryption as a round trip: a key is built from a seed, a text is stored as
 * nonce, cipher text and tag, and decryption must give back either the text or std::nullopt.
 * Encryption returns an optional too, so the tests assert it before they dereference the result.
 */
#include "platform/core/MonoCypher.h"

#include <gtest/gtest.h>

#include <string>

using Revududu::ByteBuffer;
using Revududu::ByteBufferView;
using Revududu::Cryptography::MonoCypher;

namespace
{
MonoCypher::Key keyFrom(std::uint8_t seed)
{
    // The sum is cut to eight bits, so it wraps past 255. Seeds 9 and 10 give keys that differ by
    // one, modulo 256, in each byte.
    MonoCypher::Key key{};
    for (std::size_t i = 0; i < key.size(); ++i)
        key[i] = std::uint8_t(seed + 7 * i);
    return key;
}

ByteBuffer bytes(const std::string& text)
{
    return ByteBuffer(text.begin(), text.end());
}
}    // namespace

TEST(MonoCypherTest, DecryptGivesBackWhatWasEnciphered)
{
    const MonoCypher::Key key = keyFrom(3);
    for (const std::string& text : {std::string(), std::string("#version 440 core\n"), std::string(3000, 'x')})
    {
        SCOPED_TRACE(text.size());
        const auto stored = MonoCypher::encrypt(bytes(text), key);
        ASSERT_TRUE(stored);
        // A nonce of 24 bytes and 16 more for the tag make the 40, so even the empty text is
        // stored as 40 bytes.
        EXPECT_EQ(stored->size(), text.size() + 40);
        EXPECT_EQ(MonoCypher::decrypt(*stored, key), bytes(text));
    }
}

TEST(MonoCypherTest, EncipheringIsReproducibleAndHidesTheText)
{
    const MonoCypher::Key key = keyFrom(3);
    const ByteBuffer plain = bytes("uniform int u_bufferSize;");
    const auto first = MonoCypher::encrypt(plain, key);
    ASSERT_TRUE(first);
    EXPECT_EQ(MonoCypher::encrypt(plain, key), first);
    // Another text gets another nonce, so no keystream is shared.
    const auto other = MonoCypher::encrypt(bytes("uniform int u_bufferSizf;"), key);
    EXPECT_FALSE(std::equal(first->begin(), first->begin() + 24, other->begin()));
    const std::string storedText(first->begin(), first->end());
    EXPECT_EQ(storedText.find("uniform"), std::string::npos);
}

// Every byte is covered: the nonce, the cipher text and the tag.
TEST(MonoCypherTest, AnyChangedByteIsRefused)
{
    const MonoCypher::Key key = keyFrom(9);
    const auto stored = MonoCypher::encrypt(bytes("void main() {}"), key);
    ASSERT_TRUE(stored);
    for (std::size_t i = 0; i < stored->size(); ++i)
    {
        SCOPED_TRACE(i);
        ByteBuffer tampered = *stored;
        // Flipping the lowest bit of a fresh copy leaves exactly one byte different in each round.
        tampered[i] ^= 0x01;
        EXPECT_EQ(MonoCypher::decrypt(tampered, key), std::nullopt);
    }
}

TEST(MonoCypherTest, WrongKeyOrCutBytesAreRefused)
{
    const MonoCypher::Key key = keyFrom(9);
    const auto stored = MonoCypher::encrypt(bytes("void main() {}"), key);
    ASSERT_TRUE(stored);
    EXPECT_EQ(MonoCypher::decrypt(*stored, keyFrom(10)), std::nullopt);
    // The text has 14 characters, so 54 bytes are stored. A length of 39 cannot hold nonce and
    // tag, 40 leaves no cipher text, and 53 lacks the last byte.
    for (std::size_t size : {std::size_t(0), std::size_t(39), std::size_t(40), stored->size() - 1})
    {
        SCOPED_TRACE(size);
        EXPECT_EQ(MonoCypher::decrypt(ByteBufferView(stored->data(), size), key), std::nullopt);
    }
    EXPECT_EQ(MonoCypher::decrypt(ByteBufferView(), key), std::nullopt);
}
