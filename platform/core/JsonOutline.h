#pragma once

#include "platform/core/Expected.h"

#include <cstddef>
#include <cstdint>
#include <optional>
#include <string>
#include <string_view>
#include <utility>
#include <vector>

namespace Revududu::JsonOutline
{
/// A member given more than once in its object. JSON readers read the last one given, in the
/// place of the first (Python's json, a JavaScript engine), and so does the property reader.
struct Repeated
{
    /// Its object, numbered in the order objects start in the text, from 0 (see Outline).
    std::uint64_t object = 0;
    std::string name;
    std::uint32_t times = 0;
    bool lastIsObject = false;
};

/// What a reader that builds its result as it parses a JSON text needs to know of the text
/// beforehand, found in a pass of its own: the members given more than once in their objects, and
/// the name of each object that is an item of a "@children" array (its "@name" text, the last one
/// given), which may come after the members whose reading depends on it. Objects are numbered in
/// the order they start in the text, the outermost from 0. Holds what it names, nothing per
/// member given once.
class Outline
{
public:
    /// The place of a member given more than once in the object, in [0, repeatedCount()), or none.
    std::optional<std::size_t> repeated(std::uint64_t object, std::string_view name) const;
    const Repeated& repeatedAt(std::size_t place) const { return m_repeated[place]; }
    std::size_t repeatedCount() const { return m_repeated.size(); }
    /// The name of the object as an item of "@children", when it is one with a "@name" text.
    const std::string* itemName(std::uint64_t object) const;
    /// The memory the outline holds.
    std::size_t bytes() const;
    /// The memory that finding it held at most, as counted against the bytes available.
    std::size_t bytesWhileFound() const { return m_bytesWhileFound; }

private:
    friend class Scanner;
    /// By object, then by name.
    std::vector<Repeated> m_repeated;
    /// By object.
    std::vector<std::pair<std::uint64_t, std::string>> m_itemNames;
    std::size_t m_bytesWhileFound = 0;
};

/// The outline of a JSON text, with `itemNames` naming the items of "@children" arrays, or why the
/// text is refused: it is no JSON, or nests too deep (JsonReader::parseRefusal(),
/// nestingRefusal()). Finding it holds an entry per member of the text until it is done: once
/// that would take more than `bytesAvailable`, it is refused with no reason, for the caller to
/// give its own.
Utils::Expected<Outline, std::string> outline(std::string_view text, bool itemNames, std::size_t bytesAvailable);
}    // namespace Revududu::JsonOutline
