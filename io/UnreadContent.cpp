#include "io/UnreadContent.h"

#include <fmt/format.h>

#include <set>
#include <string>
#include <utility>
#include <vector>

namespace Revududu::ASCRevududuFileUtils::detail
{
namespace
{
// The kept tree of a level: the level's own attributes on the tree itself, and these groups.
constexpr const char* keptParameters = "parameters";
constexpr const char* keptParameterAttributes = "parameterAttributes";
/// One group per kept group, holding it; the attribute "before" names the group that followed it.
constexpr const char* keptGroups = "groups";
constexpr const char* followedBy = "before";
/// One kept tree per walked group, under that group's name.
constexpr const char* keptInside = "inside";

// The names of the kept parts, as the open's warnings and the archive export's give them.

std::string placeOf(const std::string& path)
{
    return path.empty() ? std::string() : fmt::format(" of \"{}\"", path);
}

std::string levelAttributesPart(const std::string& path)
{
    return path.empty() ? std::string("attributes of its sub-tree") : fmt::format("attributes of \"{}\"", path);
}

std::string parameterPart(const std::string& name, const std::string& path)
{
    return fmt::format("parameter \"{}\"{}", name, placeOf(path));
}

std::string parameterAttributesPart(const std::string& name, const std::string& path)
{
    return fmt::format("attributes of parameter \"{}\"{}", name, placeOf(path));
}

std::string groupPart(const std::string& name, const std::string& path)
{
    return fmt::format("group \"{}\"{}", name, placeOf(path));
}

std::string innerPath(const std::string& path, const std::string& group)
{
    return path.empty() ? group : path + "/" + group;
}

Properties collectLevel(const Properties& level, const UnreadSchema& schema, const std::string& path,
                        const std::function<void(const std::string&)>& kept)
{
    Properties result;
    const KnownNames known = schema.known(level);
    if (!level.attributes().empty())
    {
        result.setAttributes(level.attributes());
        kept(levelAttributesPart(path));
    }
    for (const std::string& name : level.paramNames())
    {
        if (!known.parameter(name))
        {
            result.subProperties(keptParameters, true)->copyFrom(level, 0, {name});
            kept(parameterPart(name, path));
        }
        else if (std::vector<Properties::Attribute> attributes = level.paramAttributes(name); !attributes.empty())
        {
            Properties* holder = result.subProperties(keptParameterAttributes, true);
            holder->setParamValue(name, Properties::Value());
            holder->setParamAttributes(name, std::move(attributes));
            kept(parameterAttributesPart(name, path));
        }
    }
    std::set<std::string> seen;
    std::vector<Properties*> waiting;
    for (const Properties* group : level.subPropertiesList())
    {
        const std::string& name = group->name();
        const std::optional<const UnreadSchema*> inner =
            seen.insert(name).second ? known.group(name) : std::nullopt;
        if (!inner)
        {
            waiting.push_back(result.subProperties(keptGroups, true)->addSubProperties("group"));
            waiting.back()->addSubProperties(name, *group);
            kept(groupPart(name, path));
            continue;
        }
        for (Properties* holder : waiting)
            holder->setAttributes({{followedBy, name}});
        waiting.clear();
        if (!*inner)
            continue;
        Properties keptInGroup = collectLevel(*group, **inner, innerPath(path, name), kept);
        if (!keptInGroup.empty() || !keptInGroup.attributes().empty())
        {
            keptInGroup.setName(name);
            *result.subProperties(keptInside, true)->addSubProperties(name) = std::move(keptInGroup);
        }
    }
    return result;
}

void listUnreadLevel(const Properties& kept, const std::string& path, std::vector<std::string>& parts)
{
    if (!kept.attributes().empty())
        parts.push_back(levelAttributesPart(path));
    if (const Properties* parameters = kept.subProperties(keptParameters))
        for (const std::string& name : parameters->paramNames())
            parts.push_back(parameterPart(name, path));
    if (const Properties* attributes = kept.subProperties(keptParameterAttributes))
        for (const std::string& name : attributes->paramNames())
            parts.push_back(parameterAttributesPart(name, path));
    if (const Properties* groups = kept.subProperties(keptGroups))
        for (const Properties* holder : groups->subPropertiesList())
            if (const std::vector<Properties*> group = holder->subPropertiesList(); !group.empty())
                parts.push_back(groupPart(group.front()->name(), path));
    if (const Properties* inside = kept.subProperties(keptInside))
        for (const Properties* inner : inside->subPropertiesList())
            listUnreadLevel(*inner, innerPath(path, inner->name()), parts);
}
}    // namespace

Properties collectUnread(const Properties& level, const UnreadSchema& schema,
                         const std::function<void(const std::string& part)>& kept)
{
    return collectLevel(level, schema, "", kept);
}

std::vector<std::string> unreadParts(const Properties& kept)
{
    std::vector<std::string> parts;
    listUnreadLevel(kept, "", parts);
    return parts;
}

void restoreUnread(const Properties& kept, Properties& level, bool placeGroups)
{
    if (!kept.attributes().empty())
        level.setAttributes(kept.attributes());
    if (const Properties* attributes = kept.subProperties(keptParameterAttributes))
        for (const std::string& name : attributes->paramNames())
            if (level.hasParam(name))
                level.setParamAttributes(name, attributes->paramAttributes(name));
    if (const Properties* parameters = kept.subProperties(keptParameters))
        for (const std::string& name : parameters->paramNames())
            if (!level.hasParam(name))
                level.copyFrom(*parameters, 0, {name});
    if (const Properties* inside = kept.subProperties(keptInside))
        for (const Properties* inner : inside->subPropertiesList())
            if (Properties* group = level.subProperties(inner->name()))
                restoreUnread(*inner, *group);
    if (placeGroups)
        placeUnreadGroups(kept, level);
}

void placeUnreadGroups(const Properties& kept, Properties& level)
{
    const Properties* groups = kept.subProperties(keptGroups);
    if (!groups)
        return;
    std::vector<Properties> written;
    for (Properties* group : level.subPropertiesList())
    {
        written.push_back(std::move(*group));
        level.deleteSubProperty(group);
    }
    const std::vector<Properties*> holders = groups->subPropertiesList();
    std::vector<bool> placed(holders.size(), false);
    const auto place = [&](const std::string* before) {
        for (std::size_t i = 0; i < holders.size(); ++i)
        {
            const std::vector<Properties::Attribute>& attributes = holders[i]->attributes();
            const bool here = !before || (!attributes.empty() && attributes.front().value == *before);
            if (placed[i] || !here || holders[i]->subPropertiesList().empty())
                continue;
            const Properties& group = *holders[i]->subPropertiesList().front();
            level.addSubProperties(group.name(), group);
            placed[i] = true;
        }
    };
    std::set<std::string> seen;
    for (Properties& group : written)
    {
        if (seen.insert(group.name()).second)
            place(&group.name());
        const std::string name = group.name();
        *level.addSubProperties(name) = std::move(group);
    }
    place(nullptr);
}
}    // namespace Revududu::ASCRevududuFileUtils::detail
