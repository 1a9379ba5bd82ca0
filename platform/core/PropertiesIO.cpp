#include "platform/core/PropertiesIO.h"

#include "platform/core/JsonReader.h"
#include "platform/core/Log.h"
#include "platform/core/PropertiesBinary.h"
#include "platform/core/ScopeGuard.h"

#include <nlohmann/json.hpp>

#include <cerrno>
#include <cstring>
#include <fstream>
#include <iterator>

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

/// The value into `into`: a text, an array of texts, or null for no value.
void valueToJson(const Value& value, Json& into)
{
    switch (value.shape)
    {
        case Value::Shape::Text: into = value.text; return;
        case Value::Shape::List:
            into = Json::array();
            for (const std::string_view item : value.items)
                into.emplace_back(item);
            return;
        case Value::Shape::Empty: break;
    }
    into = nullptr;
}

void attributesToJson(const std::vector<Properties::Attribute>& attributes, Json& into)
{
    into = Json::object();
    for (const auto& a : attributes)
        into[a.name] = a.value;
}

/// The tree into `into`, each part made in its place there, so that memory running out leaves
/// all that was made in `into`, to be released without allocating (JsonReader::release). False
/// when sub-trees nest deeper than the reader accepts: what is written is read back.
bool treeToJson(const Properties& tree, Json& into, int depth)
{
    if (depth > PropertiesBinary::maxDepth)
        return false;
    into = Json::object();
    if (!tree.name().empty())
        into["@name"] = tree.name();
    if (!tree.attributes().empty())
        attributesToJson(tree.attributes(), into["@attributes"]);
    const std::vector<std::string> names = tree.paramNames();
    for (const std::string& name : names)
        valueToJson(*tree.paramValue(name), into[memberName(name)]);
    Json* meta = nullptr;
    for (const std::string& name : names)
    {
        const Value* defaultValue = tree.paramDefault(name);
        const PropertiesDetail::ParamType type = tree.paramType(name);
        const std::vector<Properties::Attribute> attributes = tree.paramAttributes(name);
        if (!defaultValue && !type && attributes.empty())
            continue;
        if (!meta)
            meta = &(into["@meta"] = Json::object());
        Json& m = (*meta)[name] = Json::object();
        if (defaultValue)
            valueToJson(*defaultValue, m["default"]);
        if (type)
            m["type"] = unsigned(type);
        if (!attributes.empty())
            attributesToJson(attributes, m["attributes"]);
    }
    const std::vector<Properties*> subs = tree.subPropertiesList();
    if (subs.empty())
        return true;
    Json& children = into["@children"] = Json::array();
    for (const Properties* sub : subs)
    {
        children.emplace_back();
        if (!treeToJson(*sub, children.back(), depth + 1))
            return false;
    }
    return true;
}

/// Why a tree cannot be written.
struct WriteRefusal
{
    std::string reason;
};

/// The JSON text of a tree, or why it cannot be written.
Utils::Expected<std::string, WriteRefusal> writeJSON(const Properties& properties, int indent)
{
    Json json;
    const Utils::ScopeGuard released([&json] { JsonReader::release(json); });
    if (!treeToJson(properties, json, 0))
        return WriteRefusal{"sub-trees nest deeper than " + std::to_string(PropertiesBinary::maxDepth) + " levels"};
    try
    {
        return json.dump(indent);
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
    // Read into a text of the file's size: a string stream, copied out, would hold a large file
    // twice over.
    std::string text;
    file.seekg(0, std::ios::end);
    if (const std::streamoff size = file.tellg(); size >= 0)
    {
        text.resize(std::size_t(size));
        file.seekg(0);
        file.read(text.data(), size);
        text.resize(std::size_t(file.gcount()));
    }
    else
    {
        // No size to go by (a pipe): read as it comes.
        file.clear();
        text.assign(std::istreambuf_iterator<char>(file), std::istreambuf_iterator<char>());
    }
    return loaded(readJSON(text), path);
}
}    // namespace Revududu::PropertiesIO
