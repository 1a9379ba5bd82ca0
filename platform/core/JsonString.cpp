#include "platform/core/JsonString.h"

#include <cstdint>

namespace Revududu::JsonString
{
namespace
{
/// The length of the well-formed UTF-8 sequence that starts `text`, or 0 (the table of
/// well-formed byte sequences of the Unicode standard: no overlong forms, no surrogates, nothing
/// beyond U+10FFFF).
std::size_t sequenceLength(std::string_view text)
{
    const auto byte = [&text](std::size_t i) { return static_cast<std::uint8_t>(text[i]); };
    const std::uint8_t lead = byte(0);
    std::size_t length = 0;
    std::uint8_t low = 0x80, high = 0xBF;
    if (lead < 0x80)
        return 1;
    if (lead >= 0xC2 && lead <= 0xDF)
        length = 2;
    else if (lead >= 0xE0 && lead <= 0xEF)
    {
        length = 3;
        low = lead == 0xE0 ? 0xA0 : 0x80;
        high = lead == 0xED ? 0x9F : 0xBF;
    }
    else if (lead >= 0xF0 && lead <= 0xF4)
    {
        length = 4;
        low = lead == 0xF0 ? 0x90 : 0x80;
        high = lead == 0xF4 ? 0x8F : 0xBF;
    }
    else
        return 0;
    if (text.size() < length || byte(1) < low || byte(1) > high)
        return 0;
    for (std::size_t i = 2; i < length; ++i)
        if (byte(i) < 0x80 || byte(i) > 0xBF)
            return 0;
    return length;
}
}    // namespace

bool append(std::string& out, std::string_view text)
{
    static constexpr char hex[] = "0123456789abcdef";
    out += '"';
    while (!text.empty())
    {
        const char c = text.front();
        const std::size_t length = sequenceLength(text);
        if (length == 0)
            return false;
        switch (c)
        {
            case '"': out += "\\\""; break;
            case '\\': out += "\\\\"; break;
            case '\b': out += "\\b"; break;
            case '\f': out += "\\f"; break;
            case '\n': out += "\\n"; break;
            case '\r': out += "\\r"; break;
            case '\t': out += "\\t"; break;
            default:
                if (static_cast<std::uint8_t>(c) < 0x20)
                    (out += "\\u00") += {hex[c >> 4], hex[c & 0xF]};
                else
                    out.append(text.substr(0, length));
        }
        text.remove_prefix(length);
    }
    out += '"';
    return true;
}
}    // namespace Revududu::JsonString
