// A file mapped for a reader that goes through it once: the pages read are handed back as the
// reader passes them, and read the same again when asked for again.
#include "platform/core/ByteReader.h"
#include "platform/core/MappedFile.h"
#include "platform/core/TemporaryDirectory.h"

#include <gtest/gtest.h>

#include <fcntl.h>
#include <sys/mman.h>
#include <unistd.h>

#include <cstdint>
#include <cstring>
#include <fstream>
#include <functional>
#include <memory>
#include <string>
#include <string_view>
#include <vector>

using namespace Revududu;

namespace
{
/// The resident memory of this process, in bytes ("VmRSS" of /proc/self/status).
double residentBytes()
{
    std::ifstream status("/proc/self/status");
    for (std::string line; std::getline(status, line);)
        if (line.starts_with("VmRSS:"))
            return std::stod(line.substr(6)) * 1024.0;
    return -1.0;
}

/// The byte at each position of the test file: no page repeats another.
std::uint8_t patternAt(std::size_t position)
{
    return std::uint8_t((position * 7 + position / 4096) % 251);
}
}    // namespace

// 64 MiB read through a reader, half as an array and half as texts, leave no more than a few
// steps of the file resident beside the array's copy; every byte read again from the mapping,
// pages handed back included, is the file's. Bytes outside a mapped file are never handed back.
TEST(MappedFileTest, PagesPassedAreHandedBackAndReadAgainUnchanged)
{
    Filesystem::TemporaryDirectory folder;
    const std::string path = (folder.path() / "pattern.bin").string();
    constexpr std::size_t size = std::size_t(64) << 20;
    // Half of it bytes, half texts of a page each, their lengths first.
    constexpr std::uint32_t textLength = 4096 - sizeof(std::uint32_t);
    {
        std::vector<std::uint8_t> bytes(size);
        for (std::size_t i = 0; i < size; ++i)
            bytes[i] = patternAt(i);
        for (std::size_t at = size / 2; at < size; at += 4096)
            std::memcpy(&bytes[at], &textLength, sizeof textLength);
        std::ofstream(path, std::ios::binary).write(reinterpret_cast<const char*>(bytes.data()), std::streamsize(size));
    }
    const int descriptor = ::open(path.c_str(), O_RDONLY | O_CLOEXEC);
    ASSERT_GE(descriptor, 0);
    void* mapping = ::mmap(nullptr, size, PROT_READ, MAP_PRIVATE, descriptor, 0);
    ::close(descriptor);
    ASSERT_NE(mapping, MAP_FAILED);
    const std::unique_ptr<void, std::function<void(void*)>> unmapped(mapping, [](void* at) { ::munmap(at, size); });
    const auto* mapped = static_cast<const std::uint8_t*>(mapping);
    const MappedFile file(mapped, size);

    const double before = residentBytes();
    ByteReader reader(mapped, size);
    std::vector<std::uint8_t> half(size / 2);
    ASSERT_TRUE(reader.readArray(half.data(), half.size()));
    // The copy is resident (the sanitizers add an eighth for their shadow of it, and of the
    // file's bytes they check as they are read); of the file, no more than a step or two.
#if defined(__SANITIZE_ADDRESS__)
    constexpr double shadowOfTheFile = double(size) / 8.0;
#else
    constexpr double shadowOfTheFile = 0.0;
#endif
    const double allowed = 1.25 * double(half.size()) + 4.0 * double(ByteReader::passedPagesStep) + shadowOfTheFile;
    EXPECT_LT(residentBytes() - before, allowed);
    std::vector<std::string_view> texts;
    while (reader.remaining() > 0)
        texts.push_back(reader.readStringView());
    EXPECT_FALSE(reader.failed());
    ASSERT_EQ(texts.size(), size / 2 / 4096);
    EXPECT_LT(residentBytes() - before, allowed);

    for (std::size_t i = 0; i < half.size(); i += 4093)
        ASSERT_EQ(half[i], patternAt(i)) << i;
    for (std::size_t i = 0; i < size / 2; i += 4093)
        ASSERT_EQ(mapped[i], patternAt(i)) << i;
    for (std::size_t t = 0; t < texts.size(); t += 97)
    {
        ASSERT_EQ(texts[t].size(), textLength);
        const std::size_t start = size / 2 + t * 4096 + sizeof textLength;
        EXPECT_EQ(std::uint8_t(texts[t][100]), patternAt(start + 100)) << t;
    }

    // The same bytes in a buffer stay as they are.
    ByteReader inMemory(ByteBufferView(half.data(), half.size()));
    std::vector<std::uint8_t> copy(half.size());
    ASSERT_TRUE(inMemory.readArray(copy.data(), copy.size()));
    EXPECT_EQ(copy, half);
}
