#include "platform/core/JsonReader.h"
#include "platform/core/PropertiesBinary.h"
#include "platform/core/PropertiesIO.h"

#include <fmt/format.h>

#include <algorithm>
#include <cstdint>
#include <limits>
#include <memory>
#include <vector>

namespace Revududu::PropertiesIO
{
namespace
{
using Json = nlohmann::ordered_json;
using Value = Properties::Value;
using Attribute = Properties::Attribute;

/// A name as a message quotes it: a name of a million bytes shows its start, and a control
/// byte shows as \xHH, so that a name holding a line break still gives a one-line message.
std::string quotedName(std::string_view name)
{
    constexpr std::size_t shown = 60;
    std::size_t cut = std::min(name.size(), shown);
    // Never in the middle of a UTF-8 sequence.
    while (cut < name.size() && cut > 0 && (static_cast<unsigned char>(name[cut]) & 0xC0) == 0x80)
        --cut;
    std::string quoted = "\"";
    for (const char c : name.substr(0, cut))
    {
        const auto byte = static_cast<unsigned char>(c);
        quoted += byte < 0x20 || byte == 0x7F ? fmt::format("\\x{:02X}", byte) : std::string(1, c);
    }
    return quoted + (cut < name.size() ? "...\"" : "\"");
}

/// A member name as a step of a JSON pointer, "~" and "/" escaped and, as in messages, shortened.
std::string pointerStep(std::string_view name)
{
    const std::string shown = quotedName(name);
    std::string step;
    for (char c : std::string_view(shown).substr(1, shown.size() - 2))
        step += c == '~' ? "~0" : c == '/' ? "~1" : std::string(1, c);
    return step;
}

bool isScalar(const Json& j)
{
    return j.is_string() || j.is_number() || j.is_boolean();
}

std::string scalarText(const Json& j)
{
    if (j.is_string())
        return j.get<std::string>();
    if (j.is_boolean())
        return j.get<bool>() ? "1" : "0";
    return j.dump();
}

/// What the parts of a tree that TreeReader builds take in memory, counted as it builds them:
/// a sub-tree its object and its place among its siblings (twice over, for the room a list
/// grows by), a parameter its entry in its tree's list (alike), an attribute its pair (alike),
/// an item of a list its end and its characters (twice over), and a name or text too long to be
/// kept in place its characters; each block with what the allocator adds.
namespace TreeMemory
{
using JsonReader::allocatorOverhead;
constexpr std::size_t subTree = sizeof(Properties) + allocatorOverhead + 2 * sizeof(std::unique_ptr<Properties>);
// A parameter's entry: its name, value, default, type, attributes and place in the order set.
constexpr std::size_t parameter =
    2 * (sizeof(std::string) + sizeof(Value) + sizeof(std::unique_ptr<Value>) + 2 * sizeof(std::uint32_t) +
         sizeof(std::vector<Attribute>) + sizeof(std::uint64_t));
constexpr std::size_t attribute = 2 * sizeof(Attribute);
constexpr std::size_t listItem = sizeof(std::uint32_t);
}    // namespace TreeMemory

using JsonReader::textBytesHeldApart;

/// Builds a tree from parsed JSON and refuses, with the place and the reason, whatever the
/// writer would not write back as read: each refusal names the member that holds it. A tree
/// that would take more memory, with the parsed value it is read from, than
/// JsonReader::memoryBound() of the text's size is refused as soon as its parts built reach that.
class TreeReader
{
public:
    TreeReader(const JsonReader::Document& json, std::size_t textBytes)
        : m_textBytes(textBytes)
        , m_bound(JsonReader::memoryBound(textBytes))
        , m_bytes(json.memoryTaken())
    {
    }

    const std::string& refusal() const { return m_refusal; }

    bool readTree(const Json& object, Properties& tree, int depth)
    {
        if (depth > PropertiesBinary::maxDepth)
            return refuse("sub-trees nest deeper than " + std::to_string(PropertiesBinary::maxDepth) + " levels");
        for (const auto& [key, value] : object.items())
            if (!readMember(key, value, tree, depth))
                return false;
        auto meta = object.find("@meta");
        return meta == object.end() || readMeta(*meta, tree);
    }

private:
    bool readMember(const std::string& key, const Json& value, Properties& tree, int depth)
    {
        if (key.starts_with("@@"))
            return readParam(key.substr(1), value, tree);
        if (key == "@name")
        {
            if (!value.is_string())
                return refuse("\"@name\" is no text");
            tree.setName(value.get<std::string>());
            return count(textBytesHeldApart(tree.name().size()));
        }
        if (key == "@attributes")
        {
            std::vector<Attribute> attributes;
            if (!readAttributes(value, "\"@attributes\"", attributes))
                return false;
            tree.setAttributes(std::move(attributes));
            return true;
        }
        if (key == "@children")
            return readChildren(key, value, tree, depth, "\"@children\" is no array of objects");
        if (key == "@meta")
            return true;    // applied once every parameter exists
        if (value.is_object())
            return readChild(value, pointerStep(key), tree.addSubProperties(key), depth);
        if (value.is_array() && !value.empty() && value.front().is_object())
            return readChildren(key, value, tree, depth, quotedName(key) + " mixes objects with other items");
        return readParam(key, value, tree);
    }

    /// Sub-trees of the name their own "@name" gives (for "@children") or of the member's name.
    bool readChildren(const std::string& key, const Json& value, Properties& tree, int depth, const std::string& notObjects)
    {
        if (!value.is_array())
            return refuse(notObjects);
        const std::string name = key == "@children" ? "" : key;
        for (std::size_t i = 0; i < value.size(); ++i)
            if (!value[i].is_object())
                return refuse(notObjects);
        for (std::size_t i = 0; i < value.size(); ++i)
            if (!readChild(value[i], pointerStep(key) + "/" + std::to_string(i), tree.addSubProperties(name), depth))
                return false;
        return true;
    }

    bool readChild(const Json& object, std::string step, Properties* child, int depth)
    {
        m_where.push_back(std::move(step));
        if (!count(TreeMemory::subTree + textBytesHeldApart(child->name().size())))
            return false;
        if (!readTree(object, *child, depth + 1))
            return false;
        m_where.pop_back();
        return true;
    }

    /// The same rule as container files: a "/" would address a sub-tree, and a name is given once.
    bool readParam(const std::string& name, const Json& value, Properties& tree)
    {
        if (name.find('/') != std::string::npos)
            return refuse("the parameter name " + quotedName(name) + " holds a \"/\"");
        if (tree.hasParam(name))
            return refuse("the parameter " + quotedName(name) + " is given twice");
        Value parsed;
        if (!count(TreeMemory::parameter + textBytesHeldApart(name.size())) || !readValue(value, "", name, parsed))
            return false;
        tree.setParamValue(name, std::move(parsed));
        return true;
    }

    /// Messages name the value as `role` (before the quoted name, such as "the \"default\" of ")
    /// and `name`.
    bool readValue(const Json& j, std::string_view role, std::string_view name, Value& value)
    {
        const auto what = [&] { return std::string(role) + quotedName(name); };
        if (j.is_null())
            return true;
        if (isScalar(j))
        {
            value.shape = Value::Shape::Text;
            value.text = scalarText(j);
            return count(textBytesHeldApart(value.text.size()));
        }
        if (!j.is_array())
            return refuse(what() + " is no text, number, flag or list of them");
        value.shape = Value::Shape::List;
        // Texts are most of a long list's bytes: the list is allocated once, at about its size.
        std::size_t textBytes = 0;
        for (const Json& item : j)
            if (const auto* text = item.get_ptr<const Json::string_t*>())
                textBytes += text->size();
        value.items.reserve(j.size(), textBytes);
        for (const Json& item : j)
        {
            if (!isScalar(item))
                return refuse(what() + " holds an item that is no text, number or flag");
            const std::string text = scalarText(item);
            if (!count(TreeMemory::listItem + 2 * text.size()))
                return false;
            value.items.push_back(text);
        }
        return true;
    }

    bool readAttributes(const Json& j, const std::string& what, std::vector<Attribute>& attributes)
    {
        if (!j.is_object())
            return refuse(what + " is no object of texts, numbers and flags");
        for (const auto& [name, value] : j.items())
        {
            if (!isScalar(value))
                return refuse(what + " is no object of texts, numbers and flags");
            attributes.push_back({name, scalarText(value)});
            if (!count(TreeMemory::attribute + textBytesHeldApart(name.size()) +
                       textBytesHeldApart(attributes.back().value.size())))
                return false;
        }
        return true;
    }

    bool readMeta(const Json& meta, Properties& tree)
    {
        if (!meta.is_object())
            return refuse("\"@meta\" is no object");
        for (const auto& [name, m] : meta.items())
        {
            // Checked for "/" first: hasParam() would look the name up in the sub-trees.
            if (name.find('/') != std::string::npos || !tree.hasParam(name))
                return refuse("\"@meta\" names " + quotedName(name) + ", which is no parameter of its tree");
            if (!m.is_object())
                return refuse("\"@meta\" of " + quotedName(name) + " is no object");
            if (auto d = m.find("default"); d != m.end())
            {
                Value defaultValue;
                if (!count(sizeof(Value) + TreeMemory::allocatorOverhead) ||
                    !readValue(*d, "the \"default\" of ", name, defaultValue))
                    return false;
                tree.setParamDefault(name, std::move(defaultValue));
            }
            if (auto t = m.find("type"); t != m.end())
            {
                if (!t->is_number_unsigned() || t->get<std::uint64_t>() > std::numeric_limits<std::uint32_t>::max())
                    return refuse("the \"type\" of " + quotedName(name) + " is no whole number from 0 to 4294967295");
                tree.setParamType(name, PropertiesDetail::ParamType(t->get<std::uint32_t>()));
            }
            if (auto a = m.find("attributes"); a != m.end())
            {
                std::vector<Attribute> attributes;
                if (!readAttributes(*a, "the \"attributes\" of " + quotedName(name), attributes))
                    return false;
                tree.setParamAttributes(name, std::move(attributes));
            }
        }
        return true;
    }

    bool count(std::size_t bytes)
    {
        m_bytes += bytes;
        if (m_bytes <= m_bound)
            return true;
        return refuse(JsonReader::beyondMemoryBound("its value and the tree it holds", m_textBytes));
    }

    /// The reason, with the place of the sub-tree that holds it as a JSON pointer.
    bool refuse(std::string reason)
    {
        std::string pointer;
        for (const std::string& step : m_where)
            pointer += "/" + step;
        m_refusal = pointer.empty() ? std::move(reason) : reason + " (in " + pointer + ")";
        return false;
    }

    std::size_t m_textBytes;
    std::size_t m_bound;
    std::size_t m_bytes;
    std::vector<std::string> m_where;
    std::string m_refusal;
};
}    // namespace

Utils::Expected<Properties, std::string> readJSON(std::string_view text)
{
    const Utils::Expected<JsonReader::Document, std::string> json = JsonReader::parse(text);
    if (!json)
        return json.error();
    if (!json.value()->is_object())
        return std::string("it holds no JSON object");
    Properties tree;
    TreeReader reader(json.value(), text.size());
    if (!reader.readTree(*json.value(), tree, 0))
        return reader.refusal();
    return tree;
}
}    // namespace Revududu::PropertiesIO
