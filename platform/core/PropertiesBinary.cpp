/*
 * Turns a property tree into one flat run of bytes and back. A tree is its name, attributes,
 * parameters and sub-trees, in that order, with a count before each list. The fields carry no
 * labels, so the writing and reading functions must change together. Reading goes from read() down
 * through readTree(), readParams() and readValue(), which share one ByteReader; its failed state
 * carries an error up from whichever level met it.
 */
#include "platform/core/PropertiesBinary.h"

#include <cstdint>
#include <string>
#include <vector>

namespace Revududu::PropertiesBinary
{
namespace
{
using Value = Properties::Value;
using Attribute = Properties::Attribute;

// The fewest bytes each item can take on file, for checking counts against the bytes left.
constexpr std::size_t minStringBytes = 4;
constexpr std::size_t minAttributeBytes = 2 * minStringBytes;
// The name's length, the shape byte, the default flag, the type code and the attribute count: 4 +
// 1 + 1 + 4 + 4 = 14 bytes.
constexpr std::size_t minParamBytes = minStringBytes + 1 + 1 + 4 + 4;
// The name's length, then the counts of attributes, parameters and sub-trees: 16 bytes.
constexpr std::size_t minTreeBytes = minStringBytes + 3 * 4;

/// The bytes of the texts of the list of `count` items that follows, the reader left where it
/// is: a list is allocated once, at its size, not grown to twice that.
std::size_t listTextBytes(ByteReader in, std::size_t count)
{
    std::size_t bytes = 0;
    for (std::size_t i = 0; i < count && !in.failed(); ++i)
    {
        const auto length = in.read<std::uint32_t>();
        in.take(length);
        // The length fields themselves are left out: the items "abc" and "hello" add up to 8.
        bytes += length;
    }
    return in.failed() ? 0 : bytes;
}

void writeValue(ByteWriter& out, const Value& value)
{
    out.write(static_cast<std::uint8_t>(value.shape));
    if (value.shape == Value::Shape::Text)
        out.writeString(value.text);
    else if (value.shape == Value::Shape::List)
    {
        out.write(static_cast<std::uint32_t>(value.items.size()));
        for (const std::string_view item : value.items)
            out.writeString(item);
    }
}

void writeAttributes(ByteWriter& out, const std::vector<Attribute>& attributes)
{
    out.write(static_cast<std::uint32_t>(attributes.size()));
    for (const Attribute& a : attributes)
    {
        out.writeString(a.name);
        out.writeString(a.value);
    }
}

std::optional<Value> readValue(ByteReader& in)
{
    Value value;
    // Compared as a plain number before it becomes a Shape, so a byte that matches none of the
    // three shapes fails the reader.
    const auto shape = in.read<std::uint8_t>();
    if (shape == static_cast<std::uint8_t>(Value::Shape::Text))
    {
        value.shape = Value::Shape::Text;
        value.text = in.readString();
    }
    else if (shape == static_cast<std::uint8_t>(Value::Shape::List))
    {
        value.shape = Value::Shape::List;
        const std::optional<std::size_t> count = in.readCount(minStringBytes);
        if (count)
            value.items.reserve(*count, listTextBytes(in, *count));
        for (std::size_t i = 0; count && i < *count; ++i)
            value.items.push_back(in.readStringView());
    }
    else if (shape != static_cast<std::uint8_t>(Value::Shape::Empty))
        in.fail();
    // One check for all branches: an unknown shape, a refused count or a text cut short.
    if (in.failed())
        return std::nullopt;
    return value;
}

// Has no failure result of its own: a list cut short comes back as if it were whole, and the
// caller must look at in.failed().
std::vector<Attribute> readAttributes(ByteReader& in)
{
    std::vector<Attribute> attributes;
    const std::optional<std::size_t> count = in.readCount(minAttributeBytes);
    for (std::size_t i = 0; count && i < *count; ++i)
    {
        std::string name = in.readString();
        attributes.push_back({std::move(name), in.readString()});
    }
    return attributes;
}

bool readParams(ByteReader& in, Properties& tree)
{
    const std::optional<std::size_t> count = in.readCount(minParamBytes);
    for (std::size_t i = 0; count && i < *count; ++i)
    {
        const std::string name = in.readString();
        // A name with "/" would address a sub-tree; the writer never produces one.
        if (name.find('/') != std::string::npos || tree.hasParam(name))
        {
            in.fail();
            return false;
        }
        std::optional<Value> value = readValue(in);
        if (!value)
            return false;
        tree.setParamValue(name, std::move(*value));
        if (in.readBool())
        {
            std::optional<Value> defaultValue = readValue(in);
            if (!defaultValue)
                return false;
            tree.setParamDefault(name, std::move(*defaultValue));
        }
        const auto type = in.read<std::uint32_t>();
        // ParamType has unsigned as its fixed underlying type, so a code without an enumerator is
        // still a valid value and is passed on, not refused.
        if (type != PropertiesDetail::NoType)
            tree.setParamType(name, static_cast<PropertiesDetail::ParamType>(type));
        std::vector<Attribute> attributes = readAttributes(in);
        if (!attributes.empty())
            tree.setParamAttributes(name, std::move(attributes));
    }
    // Catches what the loop does not report itself, such as a refused count or attributes cut
    // short.
    return !in.failed();
}

bool readTree(ByteReader& in, Properties& tree, int depth)
{
    // The root is depth 0, so sub-trees down to depth 256 are read and one at 257 fails. This also
    // bounds the recursion, whatever the bytes say.
    if (depth > maxDepth)
    {
        in.fail();
        return false;
    }
    tree.setName(in.readString());
    tree.setAttributes(readAttributes(in));
    if (!readParams(in, tree))
        return false;
    const std::optional<std::size_t> count = in.readCount(minTreeBytes);
    // Each child is added to its parent first and filled in place; its name comes from its own
    // bytes in the nested call.
    for (std::size_t i = 0; count && i < *count; ++i)
        if (!readTree(in, *tree.addSubProperties(""), depth + 1))
            return false;
    return !in.failed();
}
}    // namespace

void write(ByteWriter& out, const Properties& properties)
{
    out.writeString(properties.name());
    writeAttributes(out, properties.attributes());
    const std::vector<std::string> names = properties.paramNames();
    out.write(static_cast<std::uint32_t>(names.size()));
    for (const std::string& name : names)
    {
        out.writeString(name);
        // Dereferenced unchecked: each name that paramNames() lists must have a value, even if
        // that value is of the Empty shape.
        writeValue(out, *properties.paramValue(name));
        const Value* defaultValue = properties.paramDefault(name);
        // The flag tells a parameter without a default from one whose default is an Empty value.
        out.writeBool(defaultValue != nullptr);
        if (defaultValue)
            writeValue(out, *defaultValue);
        out.write(static_cast<std::uint32_t>(properties.paramType(name)));
        writeAttributes(out, properties.paramAttributes(name));
    }
    const std::vector<Properties*> subs = properties.subPropertiesList();
    out.write(static_cast<std::uint32_t>(subs.size()));
    for (const Properties* sub : subs)
        write(out, *sub);
}

std::optional<Properties> read(ByteReader& in)
{
    Properties tree;
    // On failure the partly filled tree is dropped. On success, bytes after the tree stay unread
    // in the reader.
    if (!readTree(in, tree, 0))
        return std::nullopt;
    return tree;
}
}    // namespace Revududu::PropertiesBinary
