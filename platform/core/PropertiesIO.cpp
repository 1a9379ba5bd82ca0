#include "platform/core/PropertiesIO.h"

#include "platform/core/Log.h"
#include "platform/core/PropertiesBinary.h"

#include <nlohmann/json.hpp>

#include <cerrno>
#include <cstring>
#include <fstream>
#include <sstream>

namespace Revududu::PropertiesIO
{
namespace
{
using Json = nlohmann::ordered_json;
using Value = Properties::Value;

/// Members starting with "@" carry what JSON has no place for; a parameter whose own name starts
/// with "@" is written with one more "@" in front, so that it cannot be taken for them.
std::string memberName(const std::string& parameterName)
{
    return parameterName.starts_with('@') ? "@" + parameterName : parameterName;
}

Json valueToJson(const Value& value)
{
    switch (value.shape)
    {
        case Value::Shape::Text: return value.text;
        case Value::Shape::List:
        {
            Json items = Json::array();
            for (const std::string_view item : value.items)
                items.emplace_back(item);
            return items;
        }
        case Value::Shape::Empty: break;
    }
    return nullptr;
}

Json attributesToJson(const std::vector<Properties::Attribute>& attributes)
{
    Json j = Json::object();
    for (const auto& a : attributes)
        j[a.name] = a.value;
    return j;
}

/// None when sub-trees nest deeper than the reader accepts: what is written is read back.
std::optional<Json> treeToJson(const Properties& tree, int depth)
{
    if (depth > PropertiesBinary::maxDepth)
        return std::nullopt;
    Json j = Json::object();
    if (!tree.name().empty())
        j["@name"] = tree.name();
    if (!tree.attributes().empty())
        j["@attributes"] = attributesToJson(tree.attributes());
    Json meta = Json::object();
    for (const std::string& name : tree.paramNames())
    {
        j[memberName(name)] = valueToJson(*tree.paramValue(name));
        Json m = Json::object();
        if (const Value* d = tree.paramDefault(name))
            m["default"] = valueToJson(*d);
        if (auto type = tree.paramType(name))
            m["type"] = unsigned(type);
        if (auto attributes = tree.paramAttributes(name); !attributes.empty())
            m["attributes"] = attributesToJson(attributes);
        if (!m.empty())
            meta[name] = std::move(m);
    }
    if (!meta.empty())
        j["@meta"] = std::move(meta);
    auto subs = tree.subPropertiesList();
    if (!subs.empty())
    {
        Json children = Json::array();
        for (const Properties* sub : subs)
        {
            std::optional<Json> child = treeToJson(*sub, depth + 1);
            if (!child)
                return std::nullopt;
            children.push_back(std::move(*child));
        }
        j["@children"] = std::move(children);
    }
    return j;
}

/// Why a tree cannot be written.
struct WriteRefusal
{
    std::string reason;
};

/// The JSON text of a tree, or why it cannot be written.
Utils::Expected<std::string, WriteRefusal> writeJSON(const Properties& properties, int indent)
{
    const std::optional<Json> json = treeToJson(properties, 0);
    if (!json)
        return WriteRefusal{"sub-trees nest deeper than " + std::to_string(PropertiesBinary::maxDepth) + " levels"};
    try
    {
        return json->dump(indent);
    }
    catch (const nlohmann::json::type_error&)
    {
        // JSON texts are UTF-8; other bytes cannot be written without changing them.
        return WriteRefusal{"a name or text is not valid UTF-8"};
    }
}

std::optional<Properties> loaded(Utils::Expected<Properties, std::string> read, const std::string& source)
{
    if (!read)
    {
        Log::log(Log::Error, "Core.PropertiesIO", "Cannot read " + source + ": " + read.error());
        return std::nullopt;
    }
    return std::move(read).value();
}
}    // namespace

std::optional<std::string> toJSONString(const Properties& properties, int indent)
{
    Utils::Expected<std::string, WriteRefusal> text = writeJSON(properties, indent);
    if (!text)
        return std::nullopt;
    return std::move(text).value();
}

bool saveToJSON(const Properties& properties, const std::string& path, int format, const std::string&)
{
    // Formatted before the file is opened, so that a tree that cannot be written leaves an
    // existing file as it was.
    const Utils::Expected<std::string, WriteRefusal> text = writeJSON(properties, format == 2 ? 2 : -1);
    if (!text)
    {
        Log::log(Log::Error, "Core.PropertiesIO", "Cannot write " + path + ": " + text.error().reason);
        return false;
    }
    std::ofstream file(path, std::ios::binary | std::ios::trunc);
    if (!file)
    {
        Log::log(Log::Error, "Core.PropertiesIO", "Cannot write " + path + ": " + std::strerror(errno));
        return false;
    }
    file << text.value() << '\n';
    return bool(file);
}

std::optional<Properties> loadFromString(std::string_view text)
{
    return loaded(readJSON(text), "JSON text");
}

std::optional<Properties> loadFromJSON(const std::string& path)
{
    std::ifstream file(path, std::ios::binary);
    if (!file)
        return loaded(std::string("it cannot be opened"), path);
    std::stringstream content;
    content << file.rdbuf();
    return loaded(readJSON(content.str()), path);
}
}    // namespace Revududu::PropertiesIO
