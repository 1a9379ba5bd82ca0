#include "io/UnreadContent.h"

#include "model/AnatomicalStructureCollection.h"
#include "platform/algo/UnknownBlock.h"
#include "platform/core/GroupedWarnings.h"
#include "platform/core/PropertiesKeptJson.h"

#include <fmt/format.h>

#include <algorithm>
#include <map>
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

std::string memberPart(const std::string& name, const std::string& path)
{
    return fmt::format("member \"{}\"{}", name, placeOf(path));
}

/// The parts of a parameter kept: itself, or the members of a JSON object it keeps as they were.
void appendParameterParts(const Properties& holder, const std::string& name, const std::string& path,
                          std::vector<std::string>& parts)
{
    namespace KeptJson = PropertiesIO::KeptJson;
    if (!KeptJson::isMarker(holder, name))
    {
        parts.push_back(parameterPart(name, path));
        return;
    }
    const std::string place = name == KeptJson::metaName ? innerPath(path, "@meta") : path;
    for (const KeptJson::Member& member : KeptJson::members(holder, name))
        parts.push_back(memberPart(member.name, place));
}

void listUnreadLevel(const Properties& kept, const std::string& path, std::vector<std::string>& parts,
                     const std::string* skippedGroup = nullptr);

/// The parts of a group kept: itself, or what an archive's metadata held that it keeps.
void appendGroupParts(const Properties& group, const std::string& path, std::vector<std::string>& parts)
{
    if (group.name() == archiveContentGroup)
        listUnreadLevel(group, path, parts);
    else
        parts.push_back(groupPart(group.name(), path));
}

Properties collectLevel(const Properties& level, const UnreadSchema& schema, const std::string& path,
                        std::vector<std::string>& kept)
{
    Properties result;
    const KnownNames known = schema.known(level);
    if (!level.attributes().empty())
    {
        result.setAttributes(level.attributes());
        kept.push_back(levelAttributesPart(path));
    }
    for (const std::string& name : level.paramNames())
    {
        if (!known.parameter(name))
        {
            result.subProperties(keptParameters, true)->copyFrom(level, 0, {name});
            appendParameterParts(level, name, path, kept);
        }
        else if (std::vector<Properties::Attribute> attributes = level.paramAttributes(name); !attributes.empty())
        {
            Properties* holder = result.subProperties(keptParameterAttributes, true);
            holder->setParamValue(name, Properties::Value());
            holder->setParamAttributes(name, std::move(attributes));
            kept.push_back(parameterAttributesPart(name, path));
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
            appendGroupParts(*group, path, kept);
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

void listUnreadLevel(const Properties& kept, const std::string& path, std::vector<std::string>& parts,
                     const std::string* skippedGroup)
{
    if (!kept.attributes().empty())
        parts.push_back(levelAttributesPart(path));
    if (const Properties* parameters = kept.subProperties(keptParameters))
        for (const std::string& name : parameters->paramNames())
            appendParameterParts(*parameters, name, path, parts);
    if (const Properties* attributes = kept.subProperties(keptParameterAttributes))
        for (const std::string& name : attributes->paramNames())
            parts.push_back(parameterAttributesPart(name, path));
    if (const Properties* groups = kept.subProperties(keptGroups))
        for (const Properties* holder : groups->subPropertiesList())
            if (const std::vector<Properties*> group = holder->subPropertiesList();
                !group.empty() && !(skippedGroup && group.front()->name() == *skippedGroup))
                appendGroupParts(*group.front(), path, parts);
    if (const Properties* inside = kept.subProperties(keptInside))
        for (const Properties* inner : inside->subPropertiesList())
            listUnreadLevel(*inner, innerPath(path, inner->name()), parts);
}
}    // namespace

Properties collectUnread(const Properties& level, const UnreadSchema& schema, std::vector<std::string>& kept)
{
    return collectLevel(level, schema, "", kept);
}

void warnKept(const char* category, const std::string& owner, const std::vector<std::string>& parts, const char* rest)
{
    constexpr const char* keptText = "kept unread, and written back when saved";
    const std::string counted = fmt::format("{}: {}", rest, keptText);
    const GroupedWarnings grouped;
    for (const std::string& part : parts)
        GroupedWarnings::warn(category, owner, fmt::format("{}: {}", part, keptText), counted);
}

std::vector<std::string> unreadParts(const Properties& kept, const std::string* skippedGroup)
{
    std::vector<std::string> parts;
    listUnreadLevel(kept, "", parts, skippedGroup);
    return parts;
}

namespace
{
void restoreLevel(const Properties& kept, Properties& level, bool placeGroups, const std::string& path,
                  std::vector<std::string>* left)
{
    if (!kept.attributes().empty())
        level.setAttributes(kept.attributes());
    if (const Properties* attributes = kept.subProperties(keptParameterAttributes))
        for (const std::string& name : attributes->paramNames())
        {
            if (level.hasParam(name))
                level.setParamAttributes(name, attributes->paramAttributes(name));
            else if (left)
                left->push_back(parameterAttributesPart(name, path));
        }
    if (const Properties* parameters = kept.subProperties(keptParameters))
        for (const std::string& name : parameters->paramNames())
            if (!level.hasParam(name))
                level.copyFrom(*parameters, 0, {name});
    if (const Properties* inside = kept.subProperties(keptInside))
        for (const Properties* inner : inside->subPropertiesList())
        {
            const std::string innerPlace = innerPath(path, inner->name());
            if (Properties* group = level.subProperties(inner->name()))
                restoreLevel(*inner, *group, true, innerPlace, left);
            else if (left)
                listUnreadLevel(*inner, innerPlace, *left);
        }
    if (placeGroups)
        placeUnreadGroups(kept, level);
}
}    // namespace

void restoreUnread(const Properties& kept, Properties& level, bool placeGroups, std::vector<std::string>* left)
{
    restoreLevel(kept, level, placeGroups, "", left);
}

const Properties* keptGroup(const Properties& kept, const std::string& name)
{
    if (const Properties* groups = kept.subProperties(keptGroups))
        for (const Properties* holder : groups->subPropertiesList())
            if (const std::vector<Properties*> group = holder->subPropertiesList();
                !group.empty() && group.front()->name() == name)
                return group.front();
    return nullptr;
}

Properties keptAsGroup(const Properties& content, const std::string& name)
{
    Properties kept;
    kept.subProperties(keptGroups, true)->addSubProperties("group")->addSubProperties(name, content);
    return kept;
}

void placeUnreadGroups(const Properties& kept, Properties& level)
{
    const Properties* groups = kept.subProperties(keptGroups);
    if (!groups)
        return;
    // A collection's level holds a group per structure: its groups are taken out all at once,
    // and each kept group is looked up by the group it came before, so that placing them costs
    // as much as there are.
    std::vector<Properties> written;
    for (Properties* group : level.subPropertiesList())
        written.push_back(std::move(*group));
    level = level.parametersOnly();
    const std::vector<Properties*> holders = groups->subPropertiesList();
    std::map<std::string, std::vector<std::size_t>, std::less<>> holdersBefore;
    for (std::size_t i = 0; i < holders.size(); ++i)
        if (const std::vector<Properties::Attribute>& attributes = holders[i]->attributes(); !attributes.empty())
            holdersBefore[attributes.front().value].push_back(i);
    std::vector<bool> placed(holders.size(), false);
    const auto placeHolder = [&](std::size_t i) {
        if (placed[i] || holders[i]->subPropertiesList().empty())
            return;
        const Properties& group = *holders[i]->subPropertiesList().front();
        level.addSubProperties(group.name(), group);
        placed[i] = true;
    };
    const auto place = [&](const std::string* before) {
        if (!before)
            for (std::size_t i = 0; i < holders.size(); ++i)
                placeHolder(i);
        else if (const auto here = holdersBefore.find(*before); here != holdersBefore.end())
            for (std::size_t i : here->second)
                placeHolder(i);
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

namespace Revududu::ASCRevududuFileUtils
{
namespace
{
constexpr const char* droppedForAnotherValue = "is dropped: the joined structure keeps another value under that name";

/// Adds the attributes `into` lacks; one it holds with another value stays as it is.
void joinKeptAttributes(std::vector<Properties::Attribute>& into, const std::vector<Properties::Attribute>& from,
                        const std::string& owner, const UnreadJoinReport& report)
{
    for (const Properties::Attribute& attribute : from)
    {
        const auto held = std::ranges::find(into, attribute.name, &Properties::Attribute::name);
        if (held == into.end())
            into.push_back(attribute);
        else if (held->value != attribute.value)
            report(fmt::format("attribute \"{}\" of {}", attribute.name, owner), droppedForAnotherValue);
    }
}

/// Whether both hold the parameter alike: value, default, type and attributes.
bool sameKeptParameter(const Properties& one, const Properties& other, const std::string& name)
{
    Properties first;
    first.copyFrom(one, 0, {name});
    Properties second;
    second.copyFrom(other, 0, {name});
    return first == second;
}

/// Adds the members of a JSON object kept as it was that `held` lacks; one it holds with another
/// value stays as it is.
void joinKeptMembers(Properties& held, const Properties& from, const std::string& marker, const std::string& path,
                     const UnreadJoinReport& report)
{
    namespace KeptJson = PropertiesIO::KeptJson;
    std::vector<KeptJson::Member> joined = KeptJson::members(held, marker);
    std::map<std::string, std::size_t, std::less<>> heldAt;
    for (std::size_t i = 0; i < joined.size(); ++i)
        heldAt.emplace(joined[i].name, i);
    const std::string place = marker == KeptJson::metaName ? detail::innerPath(path, "@meta") : path;
    for (KeptJson::Member& member : KeptJson::members(from, marker))
    {
        const auto named = heldAt.find(member.name);
        if (named == heldAt.end())
            joined.push_back(std::move(member));
        else if (joined[named->second].value != member.value)
            report(detail::memberPart(member.name, place), droppedForAnotherValue);
    }
    KeptJson::setMembers(held, marker, joined);
}

/// One level of kept content (collectLevel()'s layout); `carried`, where given, tells which of
/// the walked groups of the level the joined structure writes, for what was kept inside them.
void joinKeptLevel(Properties& into, const Properties& from, const std::string& path,
                   const std::function<bool(const std::string& group)>* carried, const UnreadJoinReport& report)
{
    std::vector<Properties::Attribute> attributes = into.attributes();
    joinKeptAttributes(attributes, from.attributes(), path.empty() ? "its sub-tree" : fmt::format("\"{}\"", path),
                       report);
    into.setAttributes(std::move(attributes));

    if (const Properties* parameters = from.subProperties(detail::keptParameters))
        for (const std::string& name : parameters->paramNames())
        {
            Properties& held = *into.subProperties(detail::keptParameters, true);
            if (PropertiesIO::KeptJson::isMarker(*parameters, name) && PropertiesIO::KeptJson::isMarker(held, name))
                joinKeptMembers(held, *parameters, name, path, report);
            else if (!held.hasParam(name))
                held.copyFrom(*parameters, 0, {name});
            else if (!sameKeptParameter(held, *parameters, name))
                report(detail::parameterPart(name, path), droppedForAnotherValue);
        }
    if (const Properties* parameterAttributes = from.subProperties(detail::keptParameterAttributes))
        for (const std::string& name : parameterAttributes->paramNames())
        {
            Properties& held = *into.subProperties(detail::keptParameterAttributes, true);
            std::vector<Properties::Attribute> joined = held.paramAttributes(name);
            joinKeptAttributes(joined, parameterAttributes->paramAttributes(name), detail::parameterPart(name, path),
                               report);
            if (!held.hasParam(name))
                held.setParamValue(name, Properties::Value());
            held.setParamAttributes(name, std::move(joined));
        }
    if (const Properties* groups = from.subProperties(detail::keptGroups))
    {
        Properties& held = *into.subProperties(detail::keptGroups, true);
        std::set<std::string> heldNames;
        for (const Properties* holder : held.subPropertiesList())
            for (const Properties* group : holder->subPropertiesList())
                heldNames.insert(group->name());
        for (const Properties* holder : groups->subPropertiesList())
        {
            for (const Properties* group : holder->subPropertiesList())
                if (heldNames.contains(group->name()))
                    report(detail::groupPart(group->name(), path),
                           "follows one of that name kept before, which a reader of the name finds first");
            held.addSubProperties(holder->name(), *holder);
        }
    }
    if (const Properties* inside = from.subProperties(detail::keptInside))
        for (const Properties* inner : inside->subPropertiesList())
        {
            const std::string insidePath = detail::innerPath(path, inner->name());
            if (carried && !(*carried)(inner->name()))
            {
                report(fmt::format("the content of \"{}\"", insidePath),
                       "is dropped with its deformation, which the joined structure does not hold");
                continue;
            }
            Properties& heldInside = *into.subProperties(detail::keptInside, true);
            if (Properties* held = heldInside.subProperties(inner->name()))
                joinKeptLevel(*held, *inner, insidePath, nullptr, report);
            else
                heldInside.addSubProperties(inner->name(), *inner);
        }
}
}    // namespace

std::vector<std::string> unreadElementParts(const AnatomicalStructureCollection& collection)
{
    std::vector<std::string> parts;
    for (const std::shared_ptr<Data>& element : collection.unreadElements())
        if (const auto* block = dynamic_cast<const UnknownBlock*>(element.get()))
            parts.push_back(fmt::format("element \"{}\" of block type {}", block->name(), block->blockType()));
    return parts;
}

std::vector<std::string> collectionUnreadParts(const AnatomicalStructureCollection& collection)
{
    std::vector<std::string> parts = detail::unreadParts(collection.unreadContent());
    const std::vector<std::string> elements = unreadElementParts(collection);
    parts.insert(parts.end(), elements.begin(), elements.end());
    return parts;
}

std::vector<std::string> keptUnreadParts(const AnatomicalStructureCollection& collection)
{
    std::vector<std::string> parts;
    const std::string owner = fmt::format("collection \"{}\"", collection.name());
    for (const std::string& part : collectionUnreadParts(collection))
        parts.push_back(fmt::format("{}: {}", owner, part));
    for (const AnatomicalStructure* structure : collection.anatomicalStructures())
        for (const std::string& part : detail::unreadParts(structure->unreadContent()))
            parts.push_back(fmt::format("structure \"{}\" of {}: {}", structure->identifier(), owner, part));
    return parts;
}

void joinUnreadContent(AnatomicalStructure& into, const AnatomicalStructure& from, const UnreadJoinReport& report)
{
    // A deformation's group is written only for a deformation the structure holds; every other
    // group the content was kept in is written for any structure.
    const std::function<bool(const std::string&)> carried = [&into](const std::string& group) {
        constexpr std::string_view prefix = "deformation_";
        return !group.starts_with(prefix) || into.deformations().has(group.substr(prefix.size()));
    };
    // What was kept of an archive's metadata stays of that layout; beside content of a container
    // file it goes into the group a container file keeps it in.
    Properties& held = into.unreadContent();
    const Properties& given = from.unreadContent();
    const bool heldOfArchive = held.name() == detail::archiveContentGroup;
    const bool givenOfArchive = given.name() == detail::archiveContentGroup;
    if (givenOfArchive && held.empty() && held.attributes().empty() && !heldOfArchive)
        held = given;
    else if (heldOfArchive == givenOfArchive)
        joinKeptLevel(held, given, "", &carried, report);
    else
    {
        if (heldOfArchive)
            held = detail::keptAsGroup(held, detail::archiveContentGroup);
        joinKeptLevel(held, givenOfArchive ? detail::keptAsGroup(given, detail::archiveContentGroup) : given, "",
                      &carried, report);
    }
}
}    // namespace Revududu::ASCRevududuFileUtils
