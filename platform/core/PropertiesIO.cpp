#include "platform/core/PropertiesIO.h"

#include "platform/core/Log.h"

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

/// Trees nested deeper than this are refused on reading: a crafted file must not exhaust the
/// stack of the recursive reader (or of the tree's destructor). Real configurations nest a few
/// levels.
constexpr int maximumNesting = 512;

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
        case Value::Shape::List: return Json(value.items);
        case Value::Shape::Empty: break;
    }
    return nullptr;
}

std::string scalarText(const Json& j)
{
    if (j.is_string())
        return j.get<std::string>();
    if (j.is_boolean())
        return j.get<bool>() ? "1" : "0";
    return j.dump();
}

Value jsonToValue(const Json& j)
{
    Value value;
    if (j.is_null())
        return value;
    if (j.is_array())
    {
        value.shape = Value::Shape::List;
        for (const Json& item : j)
            value.items.push_back(scalarText(item));
        return value;
    }
    value.shape = Value::Shape::Text;
    value.text = scalarText(j);
    return value;
}

Json attributesToJson(const std::vector<Properties::Attribute>& attributes)
{
    Json j = Json::object();
    for (const auto& a : attributes)
        j[a.name] = a.value;
    return j;
}

std::vector<Properties::Attribute> jsonToAttributes(const Json& j)
{
    std::vector<Properties::Attribute> attributes;
    if (j.is_object())
        for (const auto& [name, value] : j.items())
            attributes.push_back({name, scalarText(value)});
    return attributes;
}

Json treeToJson(const Properties& tree)
{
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
            children.push_back(treeToJson(*sub));
        j["@children"] = std::move(children);
    }
    return j;
}

/// False when the JSON nests deeper than maximumNesting.
bool jsonToTree(const Json& j, Properties& tree, int depth)
{
    if (depth > maximumNesting)
        return false;
    auto child = [&](const Json& content, std::string_view name) {
        return jsonToTree(content, *tree.addSubProperties(name), depth + 1);
    };
    for (const auto& [key, value] : j.items())
    {
        if (key.starts_with("@@"))
            tree.setParamValue(key.substr(1), jsonToValue(value));
        else if (key == "@name")
            tree.setName(scalarText(value));
        else if (key == "@attributes")
            tree.setAttributes(jsonToAttributes(value));
        else if (key == "@children" && value.is_array())
        {
            for (const Json& content : value)
                if (content.is_object() && !child(content, content.value("@name", std::string())))
                    return false;
        }
        else if (key == "@meta")
            continue;    // applied once every parameter exists
        else if (value.is_object())
        {
            if (!child(value, key))
                return false;
        }
        else if (value.is_array() && !value.empty() && value.front().is_object())
        {
            for (const Json& content : value)
                if (content.is_object() && !child(content, key))
                    return false;
        }
        else
            tree.setParamValue(key, jsonToValue(value));
    }
    auto meta = j.find("@meta");
    if (meta == j.end() || !meta->is_object())
        return true;
    for (const auto& [name, m] : meta->items())
    {
        if (!tree.hasParam(name) || !m.is_object())
            continue;
        if (auto d = m.find("default"); d != m.end())
            tree.setParamDefault(name, jsonToValue(*d));
        if (auto t = m.find("type"); t != m.end() && t->is_number_unsigned())
            tree.setParamType(name, PropertiesDetail::ParamType(t->get<unsigned>()));
        if (auto a = m.find("attributes"); a != m.end())
            tree.setParamAttributes(name, jsonToAttributes(*a));
    }
    return true;
}
}    // namespace

std::optional<std::string> toJSONString(const Properties& properties, int indent)
{
    try
    {
        return treeToJson(properties).dump(indent);
    }
    catch (const nlohmann::json::type_error&)
    {
        // JSON texts are UTF-8; other bytes cannot be written without changing them.
        return std::nullopt;
    }
}

bool saveToJSON(const Properties& properties, const std::string& path, int format, const std::string&)
{
    // Formatted before the file is opened, so that a tree that cannot be written leaves an
    // existing file as it was.
    const std::optional<std::string> text = toJSONString(properties, format == 2 ? 2 : -1);
    if (!text)
    {
        Log::log(Log::Error, "Core.PropertiesIO", "Cannot write " + path + ": a name or text is not valid UTF-8");
        return false;
    }
    std::ofstream file(path, std::ios::binary | std::ios::trunc);
    if (!file)
    {
        Log::log(Log::Error, "Core.PropertiesIO", "Cannot write " + path + ": " + std::strerror(errno));
        return false;
    }
    file << *text << '\n';
    return bool(file);
}

std::optional<Properties> loadFromString(std::string_view text)
{
    Json j = Json::parse(text.begin(), text.end(), nullptr, false);
    if (j.is_discarded() || !j.is_object())
        return std::nullopt;
    Properties tree;
    if (!jsonToTree(j, tree, 0))
        return std::nullopt;
    return tree;
}

std::optional<Properties> loadFromJSON(const std::string& path)
{
    std::ifstream file(path, std::ios::binary);
    if (!file)
        return std::nullopt;
    std::stringstream content;
    content << file.rdbuf();
    return loadFromString(content.str());
}
}    // namespace Revududu::PropertiesIO
