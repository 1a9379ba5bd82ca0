#pragma once

// Members a peer or a later version writes into an archive's metadata files beside the format's
// own, drawn as GeneratedCollections.h draws collections: of every JSON type (null, flags,
// integers past 64 bits and negative ones, decimals with exponents and trailing zeros, texts of
// every character written in every way JSON writes one, empty and nested lists, lists of mixed
// items, of objects, holding null, nested objects), under names a reader may mistake ("a/b",
// "@foo", "", a name given twice). A host collection holds no such member: they are written into
// the metadata files of the collection's export, where a peer would write them. Free of
// GoogleTest, for the fuzz harness.
#include "tests/io/GeneratedCollections.h"

#include <nlohmann/json.hpp>

#include <array>
#include <cstddef>
#include <string>
#include <string_view>
#include <vector>

namespace Revududu::Testing
{
/// The code points of valid UTF-8.
inline std::u32string codePoints(std::string_view text)
{
    std::u32string points;
    for (std::size_t i = 0; i < text.size();)
    {
        const auto lead = static_cast<unsigned char>(text[i]);
        const std::size_t length = lead < 0x80 ? 1 : lead < 0xe0 ? 2 : lead < 0xf0 ? 3 : 4;
        char32_t point = length == 1 ? lead : lead & (0x7f >> length);
        for (std::size_t k = 1; k < length; ++k)
            point = point << 6 | (static_cast<unsigned char>(text[i + k]) & 0x3f);
        points += point;
        i += length;
    }
    return points;
}

/// The JSON text literal of `text` (valid UTF-8), each character written in a way drawn among
/// those JSON allows it: as it is, by a short escape (\" \\ \/ \b \f \n \r \t), by "\u" and four
/// hexadecimal digits of either case, beyond the first plane by two of them (a surrogate pair). A
/// control character below U+0020 is never written as it is, which JSON forbids.
inline std::string drawJsonLiteral(std::string_view text, Choices& choices)
{
    const auto escaped = [&choices](char32_t unit) {
        return choices.below(2) == 0 ? fmt::format("\\u{:04x}", std::uint32_t(unit))
                                     : fmt::format("\\u{:04X}", std::uint32_t(unit));
    };
    std::string literal = "\"";
    for (const char32_t point : codePoints(text))
    {
        const std::size_t way = choices.below(3);
        const char* shortEscape = point == U'"'    ? "\\\""
                                  : point == U'\\' ? "\\\\"
                                  : point == U'/'  ? "\\/"
                                  : point == 0x08  ? "\\b"
                                  : point == 0x0c  ? "\\f"
                                  : point == U'\n' ? "\\n"
                                  : point == U'\r' ? "\\r"
                                  : point == U'\t' ? "\\t"
                                                   : nullptr;
        const bool mustEscape = point < 0x20 || point == U'"' || point == U'\\';
        if (way == 0 && !mustEscape)
            literal += utf8(point);
        else if (way == 1 && shortEscape)
            literal += shortEscape;
        else if (point < 0x10000)
            literal += escaped(point);
        else
            literal += escaped(0xd800 + ((point - 0x10000) >> 10)) + escaped(0xdc00 + ((point - 0x10000) & 0x3ff));
    }
    return literal + "\"";
}

/// A text of up to `count` characters drawn as names are, and the characters JSON escapes and no
/// name holds: a quote, a backslash, a slash, NUL.
inline std::string drawText(Choices& choices, std::size_t count)
{
    static constexpr std::array<char32_t, 4> escapedOnes = {U'"', U'\\', U'/', U'\0'};
    std::string text;
    for (std::size_t i = choices.below(count + 1); i > 0; --i)
        text += utf8(choices.below(4) == 0 ? escapedOnes[choices.below(escapedOnes.size())] : drawCodePoint(choices));
    return text;
}

/// Blanks JSON allows between its tokens, or none.
inline std::string_view drawBlanks(Choices& choices)
{
    static constexpr std::array<std::string_view, 4> blanks = {"", " ", "\n  ", "\t \r\n"};
    return blanks[choices.below(blanks.size())];
}

/// The name of a member drawn among `earlier` of its object: one given again, names a reader may
/// take for a path or for the layout's own ("a/b", "@foo", "@@bar", "@attributes", ""), or "peer"
/// and a drawn text.
inline std::string drawMemberName(Choices& choices, std::vector<std::string>& earlier)
{
    static constexpr std::array<std::string_view, 5> mistakable = {"a/b", "@foo", "@@bar", "@attributes", ""};
    const std::size_t kind = choices.below(mistakable.size() + 3);
    std::string name;
    if (kind < mistakable.size())
        name = mistakable[kind];
    else if (kind == mistakable.size() && !earlier.empty())
        name = earlier[choices.below(earlier.size())];
    else
        name = "peer" + drawText(choices, 6);
    earlier.push_back(name);
    return name;
}

inline std::string drawJsonValue(Choices& choices, int depth);

/// An object's members drawn, as JSON texts ("name": value), up to `count` of them.
inline std::vector<std::string> drawMembers(Choices& choices, std::size_t count, int depth)
{
    std::vector<std::string> members;
    std::vector<std::string> names;
    for (std::size_t i = choices.below(count + 1); i > 0; --i)
    {
        std::string member = drawJsonLiteral(drawMemberName(choices, names), choices);
        member += drawBlanks(choices);
        member += ':';
        member += drawBlanks(choices);
        members.push_back(member + drawJsonValue(choices, depth));
    }
    return members;
}

/// The items joined as the content of a JSON array or object, with blanks drawn around them.
inline std::string drawJoined(Choices& choices, const std::vector<std::string>& items, char open, char close)
{
    std::string text(1, open);
    for (std::size_t i = 0; i < items.size(); ++i)
        ((text += drawBlanks(choices)) += items[i]) += i + 1 < items.size() ? "," : "";
    return (text += drawBlanks(choices)) += close;
}

/// A JSON value of any type, its lists and objects nested no deeper than three levels below
/// `depth`.
inline std::string drawJsonValue(Choices& choices, int depth)
{
    // Integers past 64 bits, signed and unsigned, and past a double's precision; decimals with
    // trailing zeros, exponents of either case and sign, and below what a double holds. (One
    // beyond a double's range, 1e400, the JSON reader refuses.)
    static constexpr std::array<std::string_view, 9> integers = {
        "0", "-0", "7", "-12", "9007199254740993", "18446744073709551615", "18446744073709551616",
        "-9223372036854775809", "123456789012345678901234567890"};
    static constexpr std::array<std::string_view, 8> decimals = {"1.50", "-0.0", "1E2",       "2.5e-3",
                                                                 "6.02214076E+23", "0.10", "-1.0e-400", "3.000"};
    constexpr int deepest = 3;
    switch (choices.below(depth < deepest ? 8 : 6))
    {
        case 0: return "null";
        case 1: return "true";
        case 2: return "false";
        case 3: return std::string(integers[choices.below(integers.size())]);
        case 4: return std::string(decimals[choices.below(decimals.size())]);
        case 5: return drawJsonLiteral(drawText(choices, 12), choices);
        case 6:
        {
            std::vector<std::string> items;
            for (std::size_t i = choices.below(4); i > 0; --i)
                items.push_back(drawJsonValue(choices, depth + 1));
            return drawJoined(choices, items, '[', ']');
        }
        default: return drawJoined(choices, drawMembers(choices, 3, depth + 1), '{', '}');
    }
}

/// Whether a peer's members in the object at `path` (the "@name"s of the items of "@children" that
/// lead to it from the file's outermost object) are members the import keeps as they are: the
/// outermost object, a mesh's, the configuration's and its parameters'.
inline bool takesPeerMembers(const std::vector<std::string>& path)
{
    return path.empty() || (path.size() == 2 && path[0] == "Meshes") ||
           (!path.empty() && path[0] == "Configuration" && (path.size() == 1 || path[1] == "parameters"));
}

/// A metadata file's JSON as the export wrote it (`metadata`, which JSON reads), written again with
/// members drawn by drawMembers() among the format's own in every object takesPeerMembers() names,
/// each at a place drawn among them. The format's own members keep their order and value.
inline std::string withPeerMembers(const nlohmann::ordered_json& metadata, Choices& choices,
                                   std::vector<std::string>& path)
{
    if (!metadata.is_object())
        return metadata.dump();
    std::vector<std::string> members;
    for (const auto& [name, value] : metadata.items())
    {
        std::string member = nlohmann::ordered_json(name).dump() + ": ";
        if (name != "@children" || !value.is_array())
        {
            members.push_back(member + value.dump());
            continue;
        }
        std::vector<std::string> items;
        for (const nlohmann::ordered_json& item : value)
        {
            path.push_back(item.is_object() ? item.value("@name", "") : "");
            items.push_back(withPeerMembers(item, choices, path));
            path.pop_back();
        }
        members.push_back(member + drawJoined(choices, items, '[', ']'));
    }
    if (takesPeerMembers(path))
        for (std::string& peer : drawMembers(choices, 4, 0))
            members.insert(members.begin() + std::ptrdiff_t(choices.below(members.size() + 1)), std::move(peer));
    return drawJoined(choices, members, '{', '}');
}

inline std::string withPeerMembers(std::string_view metadata, Choices& choices)
{
    std::vector<std::string> path;
    return withPeerMembers(nlohmann::ordered_json::parse(metadata), choices, path);
}
}    // namespace Revududu::Testing
