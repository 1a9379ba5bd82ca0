// Entry names as text, as unzip and libzip read the bytes the headers store, and the names of
// compression methods as the tools give them.
#include "platform/core/ZipHeaders.h"

#include "platform/core/Utf8.h"

#include <fmt/format.h>
#include <zlib.h>

#include <algorithm>
#include <array>
#include <iterator>
#include <utility>

namespace Revududu::Compression::zip::detail
{
namespace
{
/// Whether entries made on that host system store names in an OEM code page: MS-DOS/FAT, OS/2
/// HPFS, NTFS and VFAT, as unzip tells them.
bool isDosFamily(std::uint8_t madeBy)
{
    // Listed in the order of the comment above: 6 is OS/2 HPFS, 11 NTFS and 14 VFAT. A caller that
    // passes msDosHost thereby gets code page 437 for any unflagged name.
    return madeBy == msDosHost || madeBy == 6 || madeBy == 11 || madeBy == 14;
}

/// Code page 437 from 0x80 on, as Unicode code points.
constexpr std::array<char16_t, 128> cp437UpperHalf = {
    0x00c7, 0x00fc, 0x00e9, 0x00e2, 0x00e4, 0x00e0, 0x00e5, 0x00e7, 0x00ea, 0x00eb, 0x00e8, 0x00ef, 0x00ee,
    0x00ec, 0x00c4, 0x00c5, 0x00c9, 0x00e6, 0x00c6, 0x00f4, 0x00f6, 0x00f2, 0x00fb, 0x00f9, 0x00ff, 0x00d6,
    0x00dc, 0x00a2, 0x00a3, 0x00a5, 0x20a7, 0x0192, 0x00e1, 0x00ed, 0x00f3, 0x00fa, 0x00f1, 0x00d1, 0x00aa,
    0x00ba, 0x00bf, 0x2310, 0x00ac, 0x00bd, 0x00bc, 0x00a1, 0x00ab, 0x00bb, 0x2591, 0x2592, 0x2593, 0x2502,
    0x2524, 0x2561, 0x2562, 0x2556, 0x2555, 0x2563, 0x2551, 0x2557, 0x255d, 0x255c, 0x255b, 0x2510, 0x2514,
    0x2534, 0x252c, 0x251c, 0x2500, 0x253c, 0x255e, 0x255f, 0x255a, 0x2554, 0x2569, 0x2566, 0x2560, 0x2550,
    0x256c, 0x2567, 0x2568, 0x2564, 0x2565, 0x2559, 0x2558, 0x2552, 0x2553, 0x256b, 0x256a, 0x2518, 0x250c,
    0x2588, 0x2584, 0x258c, 0x2590, 0x2580, 0x03b1, 0x00df, 0x0393, 0x03c0, 0x03a3, 0x03c3, 0x00b5, 0x03c4,
    0x03a6, 0x0398, 0x03a9, 0x03b4, 0x221e, 0x03c6, 0x03b5, 0x2229, 0x2261, 0x00b1, 0x2265, 0x2264, 0x2320,
    0x2321, 0x00f7, 0x2248, 0x00b0, 0x2219, 0x00b7, 0x221a, 0x207f, 0x00b2, 0x25a0, 0x00a0,
};
}    // namespace

std::string entryNameText(const StoredName& name, std::uint8_t madeBy)
{
    const std::optional<UnicodePath>& unicode = name.unicodePath;
    // A lambda, so that the CRC is computed only once the cheaper tests below have passed.
    const auto storedCrc = [&name] {
        return crc32(0, reinterpret_cast<const Bytef*>(name.bytes.data()), uInt(name.bytes.size()));
    };
    // A CRC that differs means the stored name was changed after the field was made, so the field
    // is stale and the stored bytes count. An empty or malformed name in the field falls back to
    // them too.
    if (unicode && !unicode->name.empty() && Utf8::isValid(unicode->name) && unicode->storedNameCrc == storedCrc())
        return unicode->name;
    return storedNameText(name, madeBy);
}

std::string storedNameText(const StoredName& name, std::uint8_t madeBy)
{
    // Flagged bytes are returned unchecked. Unflagged, the bytes C3 A9 from host 3 are valid UTF-8
    // and stay "é", while from host 0 they become the two characters "├⌐".
    if (name.utf8 || (!isDosFamily(madeBy) && Utf8::isValid(name.bytes)))
        return name.bytes;
    std::string text;
    text.reserve(name.bytes.size());
    for (const char c : name.bytes)
    {
        // Where char is signed, bytes from 0x80 on are negative: without the cast they would pass
        // as ASCII below.
        const auto byte = std::uint8_t(c);
        if (byte < 0x80)
        {
            text += c;
            continue;
        }
        const char16_t point = cp437UpperHalf[byte - 0x80];
        // No code point in the table needs more than three bytes. 0x82 gives U+00E9, written as C3
        // A9; 0xC4 gives U+2500, written as E2 94 80.
        if (point < 0x800)
            text += {char(0xc0 | point >> 6), char(0x80 | (point & 0x3f))};
        else
            text += {char(0xe0 | point >> 12), char(0x80 | ((point >> 6) & 0x3f)), char(0x80 | (point & 0x3f))};
    }
    return text;
}

// Does not check that the method is lacking, which is for the caller to know. A number outside the
// table stands alone: "compressed with method 97, which this reader lacks".
std::string lackedMethod(std::uint16_t method)
{
    constexpr std::pair<std::uint16_t, const char*> names[] = {
        {1, "shrink"}, {6, "implode"}, {9, "Deflate64"}, {12, "bzip2"}, {14, "LZMA"},
        {93, "Zstandard"}, {95, "XZ"}, {98, "PPMd"}, {99, "AES encryption"}};
    const auto named = std::find_if(std::begin(names), std::end(names),
                                    [method](const auto& name) { return name.first == method; });
    return fmt::format("compressed with method {}{}, which this reader lacks", method,
                       named == std::end(names) ? std::string() : fmt::format(" ({})", named->second));
}
}    // namespace Revududu::Compression::zip::detail
