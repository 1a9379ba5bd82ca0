/*
 * Writes a UTF-8 text as a quoted JSON string in one pass, a whole character at a time, each
 * replaced by an escape or copied as its bytes.
 */
#include "platform/core/JsonString.h"

#include "platform/core/Utf8.h"

#include <cstdint>

namespace Revududu::JsonString
{
bool append(std::string& out, std::string_view text)
{
    static constexpr char hex[] = "0123456789abcdef";
    out += '"';
    while (!text.empty())
    {
        const char c = text.front();
        const std::size_t length = Utf8::characterLength(text);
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
