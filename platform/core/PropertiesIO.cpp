#include "platform/core/PropertiesIO.h"

#include "platform/core/Log.h"

#include <nlohmann/json.hpp>

#include <fstream>
#include <sstream>

namespace Revududu::PropertiesIO
{
namespace
{
using Json = nlohmann::ordered_json;
using Value = Properties::Value;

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
        j[name] = valueToJson(*tree.paramValue(name));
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

void jsonToTree(const Json& j, Properties& tree)
{
    for (const auto& [key, value] : j.items())
    {
        if (key == "@name")
            tree.setName(scalarText(value));
        else if (key == "@attributes")
            tree.setAttributes(jsonToAttributes(value));
        else if (key == "@children" && value.is_array())
        {
            for (const Json& child : value)
                if (child.is_object())
                    jsonToTree(child, *tree.addSubProperties(child.value("@name", std::string())));
        }
        else if (key == "@meta")
            continue;    // applied once every parameter exists
        else if (value.is_object())
            jsonToTree(value, *tree.addSubProperties(key));
        else if (value.is_array() && !value.empty() && value.front().is_object())
        {
            for (const Json& child : value)
                if (child.is_object())
                    jsonToTree(child, *tree.addSubProperties(key));
        }
        else
            tree.setParamValue(key, jsonToValue(value));
    }
    auto meta = j.find("@meta");
    if (meta == j.end() || !meta->is_object())
        return;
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
}
}    // namespace

std::string toJSONString(const Properties& properties, int indent)
{
    return treeToJson(properties).dump(indent);
}

bool saveToJSON(const Properties& properties, const std::string& path, int format, const std::string&)
{
    std::ofstream file(path, std::ios::binary | std::ios::trunc);
    if (!file)
    {
        Log::log(Log::Error, "Core.PropertiesIO", "Cannot write " + path);
        return false;
    }
    file << toJSONString(properties, format == 2 ? 2 : -1) << '\n';
    return bool(file);
}

std::optional<Properties> loadFromString(std::string_view text)
{
    Json j = Json::parse(text.begin(), text.end(), nullptr, false);
    if (j.is_discarded() || !j.is_object())
        return std::nullopt;
    Properties tree;
    jsonToTree(j, tree);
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
