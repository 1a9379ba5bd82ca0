#pragma once

#include "platform/core/Expected.h"
#include "platform/core/PropertiesBinary.h"

#include <nlohmann/json.hpp>

#include <cstddef>
#include <optional>
#include <string>
#include <string_view>

namespace Revududu::JsonReader
{
/// The deepest nesting of arrays and objects that parse() accepts: enough for every property
/// tree that PropertiesIO writes (each of the PropertiesBinary::maxDepth levels of sub-trees
/// takes the "@children" array and the sub-tree's object, the root its object, and a parameter's
/// "@meta" three more), so that whatever is written is read back.
constexpr int maximumNesting = 2 * PropertiesBinary::maxDepth + 4;

/// The memory a text's value (parse()) may take: maximumBytesPerTextByte bytes for each byte of
/// the text, beside memoryAllowance for any text. A text of long values takes about twice its
/// size, and an array of a hundred million zeros 16 times it: such a text, a few hundred
/// kilobytes compressed, is refused before its value is built.
constexpr std::size_t maximumBytesPerTextByte = 8;
constexpr std::size_t memoryAllowance = std::size_t(32) << 20;
/// The most memory the value of a text of `textBytes` bytes may take.
constexpr std::size_t memoryBound(std::size_t textBytes)
{
    return maximumBytesPerTextByte * textBytes + memoryAllowance;
}
/// What the allocator adds to each block, as the memory of a value or tree is counted.
constexpr std::size_t allocatorOverhead = 16;
/// The bytes a std::string of that length holds apart from itself, counted so: none for a text
/// short enough to be kept in place.
std::size_t textBytesHeldApart(std::size_t length);
/// Why a text of `textBytes` bytes is refused when `what` ("its value") would take more than
/// memoryBound() of it, in one line.
std::string beyondMemoryBound(std::string_view what, std::size_t textBytes);

/// Empties the value from its innermost items outwards, allocating nothing, so that destroying
/// it allocates nothing either. nlohmann's own destructor first moves the items of a container
/// into a list as long as the container: destroying a value of a hundred million items, memory
/// having run out, it would throw from the destructor and end the process. Every large value
/// is released so before it is destroyed, on the way of an exception too.
void release(nlohmann::json& value) noexcept;

/// A value that parse() made, released (release()) when it is destroyed.
class Document
{
public:
    explicit Document(nlohmann::json value)
        : m_value(std::move(value))
    {
    }
    Document(Document&& other) noexcept = default;
    Document& operator=(Document&& other) = delete;
    ~Document() { release(m_value); }

    const nlohmann::json& operator*() const { return m_value; }
    const nlohmann::json* operator->() const { return &m_value; }

private:
    nlohmann::json m_value;
};

/// Why a JSON value to be written where `nesting` levels of arrays and objects are left of
/// maximumNesting would be refused before anything is made of it, in one line: it is no JSON,
/// holds text that is not UTF-8 or a number too large for a double, or nests deeper. None when it
/// would be read.
std::optional<std::string> checkValue(std::string_view text, int nesting);

/// The reasons for refusing a text: nlohmann's message `what` for a text that is no JSON
/// (one line, the bytes beyond ASCII shown), and its words for nesting deeper than `nesting`.
std::string parseRefusal(std::string_view what);
std::string nestingRefusal(int nesting);

/// The value of a JSON text (an object's members by name, the last of a name given twice), or why
/// the text is refused, in one line: it is no JSON (with the line and column), holds text that is
/// not UTF-8 or a number too large for a double, nests arrays and objects deeper than
/// maximumNesting, or its value would take more memory than memoryBound() of its size. The text is
/// checked whole before its value is built: a refused text costs nothing beside itself. Nothing is
/// thrown but std::bad_alloc, when memory runs out as the value is built; what was built of it is
/// released then.
Utils::Expected<Document, std::string> parse(std::string_view text);
}    // namespace Revududu::JsonReader
