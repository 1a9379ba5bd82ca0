/*
 * Derives from a lead byte how long its character is and which second bytes may follow, then
 * checks the rest against that; a whole text is validated by repeating this from its front.
 */
#include "platform/core/Utf8.h"

namespace Revududu::Utf8
{
// `text` must not be empty: its first byte is read before any size is compared.
std::size_t characterLength(std::string_view text)
{
    const auto byte = [&text](std::size_t i) { return static_cast<unsigned char>(text[i]); };
    const unsigned char lead = byte(0);
    if (lead < 0x80)
        return 1;
    std::size_t length = 0;
    unsigned char secondMin = 0x80;
    unsigned char secondMax = 0xbf;
    if (lead >= 0xc2 && lead <= 0xdf)
        length = 2;
    else if (lead >= 0xe0 && lead <= 0xef)
    {
        length = 3;
        // The bytes e0 9f bf would spell U+07FF, which fits in two bytes, so after e0 the second
        // starts at a0.
        secondMin = lead == 0xe0 ? 0xa0 : 0x80;
        secondMax = lead == 0xed ? 0x9f : 0xbf;
    }
    else if (lead >= 0xf0 && lead <= 0xf4)
    {
        length = 4;
        secondMin = lead == 0xf0 ? 0x90 : 0x80;
        secondMax = lead == 0xf4 ? 0x8f : 0xbf;
    }
    if (length == 0 || text.size() < length || byte(1) < secondMin || byte(1) > secondMax)
        return 0;
    for (std::size_t i = 2; i < length; ++i)
        if (byte(i) < 0x80 || byte(i) > 0xbf)
            return 0;
    return length;
}

bool isValid(std::string_view text)
{
    for (std::size_t length = 0; !text.empty(); text.remove_prefix(length))
        if ((length = characterLength(text)) == 0)
            return false;
    return true;
}
}    // namespace Revududu::Utf8
